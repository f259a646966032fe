// Material variables of the host's material fake: float, vector (up to four
// components), texture, integer and undefined values, with counts of reads
// and writes so tests can tell a variable that was never touched. A test can
// make a variable report a vector size the material system should never give
// (ForceReportedSize) to see that callers bound it themselves. A variable is
// defined once anything sets it; the host fills a shader's defaults and then
// marks them undefined again (SetDefined), as the material system's defaults
// are not the material's own. String values (texture names) are the host's;
// text set through the material-system interface is parsed into its kind.
#pragma once
#include <cstdint>
#include <string>

#include "engine/materialsystem.h"
#include "math/matrix4x4.h"

namespace host {

class FakeMaterialVar final : public IMaterialVar {
public:
    explicit FakeMaterialVar(std::string name) : m_name(std::move(name)) {}
    ~FakeMaterialVar();

    MaterialVarType_t GetType() const override { return m_type; }
    float GetFloatValue() const override;
    int32_t GetIntValue() const override;
    ITexture* GetTextureValue() override;
    void SetFloatValue(float value) override;
    void SetIntValue(int32_t value) override;
    void SetTextureValue(ITexture* texture) override;
    int32_t VectorSize() const override;
    void GetVecValue(float* values, int32_t count) const override;
    void SetVecValue(const float* values, int32_t count) override;
    void SetMatrixValue(const Matrix4x4& matrix) override;
    bool IsDefined() const override { return m_defined; }
    ITexture* GetTextureFrameValue(int32_t frame) override;
    const char* GetName() const override { return m_name.c_str(); }
    // Strings as set; numbers, vectors and matrices written out the way a
    // material file holds them ("0.5", "[1 2 3]"); "" for the other kinds.
    const char* GetStringValue() const override;
    // Counts as one write, whatever kind the text gives.
    void SetValueFromText(const char* text) override;
    const Matrix4x4& GetMatrixValue() const override;

    void SetDefined(bool defined) { m_defined = defined; }
    // Makes the variable a string, the form a texture name has before it is
    // loaded.
    void SetStringValue(std::string value);
    const std::string& StringValue() const { return m_string; }
    // The frame of the last GetTextureFrameValue call (-1 before any).
    int32_t LastTextureFrame() const { return m_lastFrame; }

    const std::string& Name() const { return m_name; }
    // The value a vector holds at component i (0 past its size).
    float Component(int32_t i) const { return i >= 0 && i < 4 ? m_vec[i] : 0.0f; }
    const Matrix4x4& Matrix() const { return m_matrix; }
    // Every Set* call, whatever it stored.
    int32_t Writes() const { return m_writes; }
    int32_t TextureWrites() const { return m_textureWrites; }
    // Every Get*/VectorSize call.
    int32_t Reads() const { return m_reads; }
    void ForceReportedSize(int32_t size) { m_reportedSize = size; }

private:
    std::string m_name;
    MaterialVarType_t m_type = MATERIAL_VAR_TYPE_UNDEFINED;
    float m_float = 0.0f;
    int32_t m_int = 0;
    ITexture* m_texture = nullptr;
    float m_vec[4] = {};
    int32_t m_vecSize = 0;
    Matrix4x4 m_matrix;
    int32_t m_reportedSize = -1;  // -1: report the real size
    std::string m_string;
    mutable std::string m_text;  // GetStringValue's answer for the non-string kinds
    bool m_defined = false;
    mutable int32_t m_lastFrame = -1;
    int32_t m_writes = 0;
    int32_t m_textureWrites = 0;
    mutable int32_t m_reads = 0;
};

}  // namespace host

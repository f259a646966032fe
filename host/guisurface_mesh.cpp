// The surface's share of the material system's dynamic mesh: triangles
// (sprite quads) drawn inside the 2-D view land in the screenshot image
// with their material's texture, vertex colours and alpha.
#include <cstdio>
#include <string>
#include <string_view>

#include "engine/materialsystem.h"
#include "host/fakemesh.h"
#include "host/guisurface.h"

namespace host {

namespace {

// Side of the checkerboard a material without a texture shows, and of one
// of its squares, in texels.
constexpr int32_t kMissingSide = 8;
constexpr int32_t kMissingSquare = 4;

// Built on first use and kept for the program's life, so a PixelView may hold the bare data
// pointer.
const std::vector<uint8_t>& MissingTexturePixels() {
    static const std::vector<uint8_t> pixels = [] {
        std::vector<uint8_t> p(static_cast<size_t>(kMissingSide * kMissingSide * 4));
        for (int32_t y = 0; y < kMissingSide; ++y)
            for (int32_t x = 0; x < kMissingSide; ++x) {
                uint8_t* t = &p[static_cast<size_t>((y * kMissingSide + x) * 4)];
                // Squares alternate by the parity of their column plus row: texel (5, 1) gives 1 +
                // 0, odd, so black; (5, 6) gives 1 + 1, even, so magenta.
                const bool magenta = ((x / kMissingSquare) + (y / kMissingSquare)) % 2 == 0;
                t[0] = magenta ? 255 : 0;
                t[1] = 0;
                t[2] = magenta ? 255 : 0;
                t[3] = 255;
            }
        return p;
    }();
    return pixels;
}

ShadedVertex Corner(const FakeMeshVertex& v) {
    ShadedVertex out;
    out.x = v.position[0];
    out.y = v.position[1];
    out.s = v.texCoord[0][0];
    out.t = v.texCoord[0][1];
    out.colour = {v.Red(), v.Green(), v.Blue(), v.Alpha()};
    return out;
}

}  // namespace

// The name is looked up in the material cache before anything is loaded. With the rasteriser off
// it returns early, so nothing is loaded, painted or counted.
void GuiSurface::DrawMeshTriangles(const FakeMeshDraw& draw, const PixelRect& view) {
    if (!m_rasterise || draw.kind != MATERIAL_TRIANGLES || !draw.material) return;
    const char* name = draw.material->GetName();
    const std::string_view key = name ? name : "";
    auto found = m_materialTextures.find(key);
    if (found == m_materialTextures.end()) {
        Texture texture;
        // A nameless or error material skips the load and keeps an empty texture, which selects
        // the checkerboard below.
        if (!key.empty() && !draw.material->IsErrorMaterial()) LoadTexture(texture, "materials/" + std::string(key));
        if (texture.rgba.empty())
            std::fprintf(stderr, "surface: material \"%s\" has no texture; drawn as a checkerboard\n",
                         std::string(key).c_str());
        // Stored even without pixels, so a failed load is tried and reported once per name, not on
        // each draw.
        found = m_materialTextures.emplace(std::string(key), std::move(texture)).first;
    }
    const Texture& texture = found->second;
    const PixelView pixels = texture.rgba.empty()
                                 ? PixelView{MissingTexturePixels().data(), kMissingSide, kMissingSide}
                                 : PixelView{texture.rgba.data(), texture.wide, texture.tall};
    // The caller's view may reach past the screen, so it is cut to the screen's size first.
    const PixelRect clip = view.Intersect({0, 0, m_wide, m_tall});
    const size_t vertexCount = draw.vertices.size();
    // Three indexes make one triangle; one or two left over at the end are ignored, and an empty
    // list draws nothing.
    for (size_t i = 0; i + 2 < draw.indexes.size(); i += 3) {
        const size_t a = draw.indexes[i], b = draw.indexes[i + 1], c = draw.indexes[i + 2];
        // An index past the vertices drops only its own triangle, which is not counted either.
        if (a >= vertexCount || b >= vertexCount || c >= vertexCount) continue;
        m_image.ShadedTriangle(Corner(draw.vertices[a]), Corner(draw.vertices[b]), Corner(draw.vertices[c]), clip,
                               pixels);
        ++m_meshTriangles;
    }
}

}  // namespace host

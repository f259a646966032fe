// Moving predicted entity state between the live entity and its saved
// copies, and comparing the server's values with the predicted ones, field
// by field from the entity's prediction description.
#pragma once
#include <cstdint>

#include "frame/datadesc.h"
#include "plinth/dbg.h"

class ConVar;

// Which fields an operation touches.
enum PredictionCopyKind : int32_t {
    PC_EVERYTHING = 0,
    PC_NON_NETWORKED_ONLY,  // FIELDDESC_INSENDTABLE clear
    PC_NETWORKED_ONLY,      // FIELDDESC_INSENDTABLE set
};

// The answer of comparing one field.
enum PredictionCompare : int32_t {
    PC_DIFFERS = 0,
    PC_IDENTICAL,
    PC_WITHINTOLERANCE,
};

// The text buffer one report, description or watch line is formatted into.
constexpr int32_t kPredictionCopyTextBytes = 4096;
// Class and field names are cut to this many characters in printed lines,
// so a runaway name cannot push the value off the line.
constexpr int32_t kPredictionCopyLabelChars = 64;

// Hands one field to a describer (entity dumps): class, field and type
// names, whether the server networks it, whether it is exempt from checks,
// whether it differs and whether that difference is within its tolerance,
// and the value as text.
using FieldDescribeFn = void (*)(const char* className, const char* fieldName, const char* fieldTypeName,
                                 bool networked, bool noErrorCheck, bool differs, bool withinTolerance,
                                 const char* valueText);

// The name of a field type, "FIELD_VOID" .. "FIELD_MODELINDEX"; "unknown"
// for any other number.
const char* PredictionCopy_FieldTypeName(int32_t type);

// One copy, compare or describe pass over an entity's fields. Built for one
// operation and dropped afterwards.
class PredictedFieldCopier {
public:
    PredictedFieldCopier(int32_t copyKind, void* dest, bool destPacked, const void* src, bool srcPacked,
                         bool countErrors, bool reportErrors, bool performCopy, bool describeFields,
                         FieldDescribeFn describe = nullptr);

    // Walks the description and each base description; the answer is the
    // number of differences reported. The operation name and entity index
    // only serve the "pwatchent"/"pwatchvar" trace.
    int32_t CopyFields(const char* operationName, int32_t entityIndex, datadesc_t* description);

    // The field of that name (case-insensitive) in the description, its
    // embedded descriptions or its base descriptions; null when absent.
    static const fielddesc_t* LookupFieldByName(const char* name, const datadesc_t* description);

    int32_t GetErrorCount() const { return m_nErrorCount; }

private:
    void LinkOverrides(datadesc_t* description);
    void WalkChain(datadesc_t* description, uint8_t* dest, const uint8_t* src);
    void WalkDescription(datadesc_t* description, uint8_t* dest, const uint8_t* src);
    void TransferField(fielddesc_t* field, uint8_t* dest, const uint8_t* src);
    void WalkEmbedded(fielddesc_t* field, uint8_t* dest, const uint8_t* src);

    void ReportFieldsDiffer(const char* fmt, ...) QM_PRINTF_FORMAT(2, 3);
    void DescribeField(int32_t answer, const char* fmt, ...) QM_PRINTF_FORMAT(3, 4);
    void WatchField(const char* fmt, ...) QM_PRINTF_FORMAT(2, 3);

    int32_t m_nCopyKind;
    uint8_t* m_pDest;
    const uint8_t* m_pSrc;
    int32_t m_nDestOffsetIndex;  // FIELD_OFFSET_OBJECT or FIELD_OFFSET_PACKED
    int32_t m_nSrcOffsetIndex;
    bool m_bCountErrors;
    bool m_bReportErrors;
    bool m_bPerformCopy;
    bool m_bDescribeFields;
    FieldDescribeFn m_FieldDescribe;

    const char* m_pCurrentClassName = nullptr;
    const datadesc_t* m_pCurrentMap = nullptr;
    const fielddesc_t* m_pCurrentField = nullptr;
    bool m_bShouldReport = false;    // cleared after the field's first report
    bool m_bShouldDescribe = false;  // cleared after the field is described
    bool m_bPrintedHeader = false;   // the newline before an operation's first report

    const fielddesc_t* m_pWatchField = nullptr;
    const char* m_pOperation = "";

    int32_t m_nErrorCount = 0;
};

// "pwatchent": the entity whose field "pwatchvar" is traced.
extern ConVar pwatchent;
// "pwatchvar": the traced field's name.
extern ConVar pwatchvar;

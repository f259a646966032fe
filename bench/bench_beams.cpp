// Beam strips and a function proxy, each against a plain loop doing the
// same work in the same run (target: within 1.5 times the plain loop, no
// allocation in either once the first frame has run).
//
// Strip: a 128-point beam (a helix, so every pair has its own normal)
// written by CBeamSegDraw through a caller's CMeshWriter over the host's
// mesh, which records the draw; the plain loop locks the same mesh, computes
// the same normals, tangents and colours and writes them and the quad
// indexes through the descriptor's pointers itself. Both clear the mesh's
// draws each frame, so its records are reused. The two must write the same
// bytes, or the ratio compares different work.
//
// Clamp: the registered Clamp proxy's OnBind against a loop that reads the
// result's kind and the source through the same material variables, clamps
// to the same swapped bounds and writes the result.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "alloccount.h"
#include "benchtiming.h"
#include "frame/interface.h"
#include "host/fakematerialsystem.h"
#include "host/fakemesh.h"
#include "lattice/keyvalues.h"
#include "math/fastmath.h"
#include "math/mathlib.h"
#include "render/beamsegdraw.h"
#include "render/materialproxybase.h"
#include "render/meshwriter.h"
#include "render/viewrender.h"

namespace {

// ---------------------------------------------------------------------------
// Beam strip

constexpr int32_t kPoints = 128;
constexpr int32_t kVertices = 2 * kPoints;
constexpr int32_t kQuadIndexes = 6 * (kPoints - 1);
// The writer is locked for one quad between each pair of points, which the
// mesh draws as triangles through the strip's own indexes.
constexpr int32_t kQuads = kPoints - 1;

struct StripWorld {
    StripWorld() {
        View_SetupCurrentView(Vector(-200.0f, 30.0f, 40.0f), QAngle(), 0);
        for (int32_t i = 0; i < kPoints; ++i) {
            const float t = static_cast<float>(i) / static_cast<float>(kPoints - 1);
            BeamSegment& s = points[i];
            s.m_vPos = Vector(40.0f * std::cos(t * 12.0f), 40.0f * std::sin(t * 12.0f), 600.0f * t);
            s.m_vColor = Vector(1.0f, 0.5f + 0.5f * t, 0.25f);
            s.m_flTexCoord = t * 4.0f;
            s.m_flWidth = 8.0f - 6.0f * t;
            s.m_flAlpha = 1.0f - 0.5f * t;
        }
    }

    // One frame through the strip.
    void Strip() {
        mesh.ClearDraws();
        writer.Begin(&mesh, MATERIAL_QUADS, kQuads);
        CBeamSegDraw strip;
        strip.Start(kPoints, nullptr, &writer, 0);
        for (const BeamSegment& s : points) strip.NextSeg(s);
        strip.End();
        writer.End(false, true);
    }

    // The same frame written by hand.
    void Plain() {
        mesh.ClearDraws();
        IMaterialMesh& m = mesh;
        MeshDescriptor desc;
        m.SetPrimitiveType(MATERIAL_TRIANGLES);
        m.LockMesh(4 * kQuads, 6 * kQuads, desc);
        const Vector eye = View_CurrentOrigin();
        uint8_t* position = reinterpret_cast<uint8_t*>(desc.position);
        uint8_t* color = desc.color;
        uint8_t* tex0 = reinterpret_cast<uint8_t*>(desc.texCoord[0]);
        uint8_t* tex1 = reinterpret_cast<uint8_t*>(desc.texCoord[1]);
        uint8_t* tangentS = reinterpret_cast<uint8_t*>(desc.tangentS);
        uint8_t* tangentT = reinterpret_cast<uint8_t*>(desc.tangentT);
        uint16_t* index = desc.indexes;
        const uint16_t first = desc.firstVertex;
        Vector previous;
        for (int32_t i = 0; i < kPoints; ++i) {
            const BeamSegment& s = points[i];
            // The normal of the pair ending here and of the pair starting
            // here; inner points take their normalised average.
            Vector normal;
            if (i + 1 < kPoints) {
                Vector_Cross(s.m_vPos - points[i + 1].m_vPos, s.m_vPos - eye, normal);
                Vector_NormalizeFast(normal);
            }
            Vector vertexNormal = normal;
            if (i + 1 == kPoints) {
                vertexNormal = previous;
            } else if (i > 0) {
                vertexNormal = (normal + previous) * 0.5f;
                Vector_NormalizeFast(vertexNormal);
            }
            previous = normal;

            Vector tangent;
            Vector_Cross(s.m_vPos - eye, vertexNormal, tangent);
            Vector_NormalizeFast(tangent);
            const Vector half = vertexNormal * (s.m_flWidth * 0.5f);
            const uint32_t packed = MeshPackColor(MeshColorByte(s.m_vColor.x), MeshColorByte(s.m_vColor.y),
                                                  MeshColorByte(s.m_vColor.z), MeshColorByte(s.m_flAlpha));
            for (int32_t side = 0; side < 2; ++side) {
                const Vector p = side == 0 ? s.m_vPos + half : s.m_vPos - half;
                const float st[2] = {side == 0 ? 0.0f : 1.0f, s.m_flTexCoord};
                std::memcpy(position, &p.x, 3 * sizeof(float));
                std::memcpy(color, &packed, sizeof packed);
                std::memcpy(tex0, st, sizeof st);
                std::memcpy(tex1, st, sizeof st);
                std::memcpy(tangentS, &vertexNormal.x, 3 * sizeof(float));
                std::memcpy(tangentT, &tangent.x, 3 * sizeof(float));
                position += desc.positionStride;
                color += desc.colorStride;
                tex0 += desc.texCoordStride[0];
                tex1 += desc.texCoordStride[1];
                tangentS += desc.tangentSStride;
                tangentT += desc.tangentTStride;
            }
            if (i > 0) {
                const int32_t c = first + 2 * i - 2;
                const int32_t quad[6] = {c, c + 1, c + 2, c + 1, c + 3, c + 2};
                for (int32_t k : quad) *index++ = static_cast<uint16_t>(k);
            }
        }
        m.NotifyWritten(desc);
        m.UnlockMesh(kVertices, kQuadIndexes, desc);
        m.Draw(-1, 0);
    }

    host::FakeMesh mesh;
    CMeshWriter writer;
    BeamSegment points[kPoints];
};

// Byte for byte what the last frame drew.
struct DrawnFrame {
    std::vector<host::FakeMeshVertex> vertices;
    std::vector<uint16_t> indexes;
};

bool Drawn(const host::FakeMesh& mesh, DrawnFrame& out) {
    if (mesh.DrawCount() != 1) return false;
    out.vertices = mesh.DrawAt(0).vertices;
    out.indexes = mesh.DrawAt(0).indexes;
    return true;
}

bool SameFrame(const DrawnFrame& a, const DrawnFrame& b) {
    return a.vertices.size() == b.vertices.size() && a.indexes == b.indexes &&
           std::memcmp(a.vertices.data(), b.vertices.data(),
                       a.vertices.size() * sizeof(host::FakeMeshVertex)) == 0;
}

void BM_BeamStrip128(benchmark::State& state) {
    StripWorld w;
    w.Strip();
    const int64_t before = BenchAllocations();
    for (auto _ : state) w.Strip();
    state.counters["allocs_per_frame"] =
        static_cast<double>(BenchAllocations() - before) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_BeamStrip128);

void BM_BeamStripPlain128(benchmark::State& state) {
    StripWorld w;
    w.Plain();
    const int64_t before = BenchAllocations();
    for (auto _ : state) w.Plain();
    state.counters["allocs_per_frame"] =
        static_cast<double>(BenchAllocations() - before) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_BeamStripPlain128);

// Both interleaved in one run, so the ratio shares the machine's state.
void BM_BeamStripRatio(benchmark::State& state) {
    StripWorld w;
    DrawnFrame strip, plain;
    w.Strip();
    const bool stripDrawn = Drawn(w.mesh, strip);
    w.Plain();
    const bool plainDrawn = Drawn(w.mesh, plain);
    if (!stripDrawn || !plainDrawn || strip.vertices.size() != static_cast<size_t>(kVertices) ||
        strip.indexes.size() != static_cast<size_t>(kQuadIndexes) || !SameFrame(strip, plain)) {
        state.SkipWithError("the strip and the plain loop drew different frames");
        return;
    }
    constexpr int32_t kCalls = 4000;
    double stripNs = 0.0, plainNs = 0.0;
    int64_t stripAllocs = 0, plainAllocs = 0;
    for (auto _ : state) {
        int64_t before = BenchAllocations();
        plainNs = NanosPerCall([&] { w.Plain(); }, kCalls);
        plainAllocs = BenchAllocations() - before;
        before = BenchAllocations();
        stripNs = NanosPerCall([&] { w.Strip(); }, kCalls);
        stripAllocs = BenchAllocations() - before;
        benchmark::DoNotOptimize(w.mesh.DrawAt(0).vertices.data());
    }
    state.counters["strip_ns"] = stripNs;
    state.counters["plain_ns"] = plainNs;
    state.counters["strip_vs_plain"] = stripNs / plainNs;
    state.counters["strip_allocs"] = static_cast<double>(stripAllocs);
    state.counters["plain_allocs"] = static_cast<double>(plainAllocs);
    state.counters["vertices"] = static_cast<double>(w.mesh.DrawAt(0).vertices.size());
}
BENCHMARK(BM_BeamStripRatio)->Iterations(5)->Unit(benchmark::kMillisecond);

// ---------------------------------------------------------------------------
// Clamp proxy

struct ProxyWorld {
    ProxyWorld() : material("bench/clamp", false) {
        material.AddVar("$src")->SetFloatValue(7.25f);
        material.AddVar("$result")->SetFloatValue(0.0f);
        // Bounds the wrong way round: the swap is part of the work.
        KeyValues* kv = new KeyValues("Clamp");
        kv->SetString("resultVar", "$result");
        kv->SetString("srcVar1", "$src");
        kv->SetString("min", "5");
        kv->SetString("max", "1");
        proxy = static_cast<IMaterialProxy*>(
            CreateInterface((std::string("Clamp") + IMATERIAL_PROXY_INTERFACE_VERSION).c_str(), nullptr));
        ready = proxy && proxy->Init(&material, kv);
        kv->Destroy();
        bool found = false;
        src = material.FindVar("$src", &found, false);
        result = material.FindVar("$result", &found, false);
    }
    ~ProxyWorld() {
        if (proxy) proxy->Release();
    }

    void Plain() {
        float low = 5.0f;
        float high = 1.0f;
        if (low > high) std::swap(low, high);
        if (result->GetType() != MATERIAL_VAR_TYPE_FLOAT) return;
        float value = src->GetFloatValue();
        if (value < low)
            value = low;
        else if (value > high)
            value = high;
        result->SetFloatValue(value);
    }

    host::FakeMaterial material;
    IMaterialProxy* proxy = nullptr;
    IMaterialVar* src = nullptr;
    IMaterialVar* result = nullptr;
    bool ready = false;
};

void BM_ClampProxyRatio(benchmark::State& state) {
    ProxyWorld w;
    if (!w.ready) {
        state.SkipWithError("Clamp proxy refused its keys");
        return;
    }
    // Both must clamp 7.25 to 5.
    w.proxy->OnBind(nullptr);
    const float bound = w.result->GetFloatValue();
    w.result->SetFloatValue(0.0f);
    w.Plain();
    if (bound != 5.0f || w.result->GetFloatValue() != 5.0f) {
        char why[96];
        std::snprintf(why, sizeof why, "the two loops disagree: proxy %f, plain %f",
                      static_cast<double>(bound), static_cast<double>(w.result->GetFloatValue()));
        state.SkipWithError(why);
        return;
    }
    constexpr int32_t kCalls = 1000000;
    double proxyNs = 0.0, plainNs = 0.0;
    int64_t proxyAllocs = 0, plainAllocs = 0;
    for (auto _ : state) {
        int64_t before = BenchAllocations();
        plainNs = NanosPerCall([&] { w.Plain(); }, kCalls);
        plainAllocs = BenchAllocations() - before;
        before = BenchAllocations();
        proxyNs = NanosPerCall([&] { w.proxy->OnBind(nullptr); }, kCalls);
        proxyAllocs = BenchAllocations() - before;
        benchmark::DoNotOptimize(w.result);
    }
    state.counters["bind_ns"] = proxyNs;
    state.counters["plain_ns"] = plainNs;
    state.counters["bind_vs_plain"] = proxyNs / plainNs;
    state.counters["bind_allocs"] = static_cast<double>(proxyAllocs);
    state.counters["plain_allocs"] = static_cast<double>(plainAllocs);
}
BENCHMARK(BM_ClampProxyRatio)->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

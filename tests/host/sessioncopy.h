// A fixture for tests that run the host's default session against their own
// copy of the client module (so a test that leaves the module loaded or
// changes nothing of the build tree's), with the report captured as text.
#pragma once
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <system_error>

#include "host/hostmodule.h"
#include "host/session.h"

namespace hosttest {

class SessionCopyTest : public ::testing::Test {
protected:
    void SetUp() override {
        namespace fs = std::filesystem;
        static std::random_device s_random;
        do {
            m_dir = fs::temp_directory_path() / ("qm_session_copy_" + std::to_string(s_random()));
        } while (!fs::create_directory(m_dir));
        // Both modules the session loads: the screen shaders stay loaded once a
        // process has them, so only a test that runs first would notice one missing.
        for (const char* module : {"client", "screenfx"}) {
            const std::string file = std::string(module) + os::SharedLibrarySuffix();
            fs::copy_file(fs::path(host::DefaultBinDir()) / file, m_dir / file);
        }
    }
    void TearDown() override {
        std::error_code ignored;
        std::filesystem::remove_all(m_dir, ignored);
    }

    // The session's whole report; `rc` is its exit code.
    std::string Run(host::SessionOptions options, int& rc) {
        options.binDir = m_dir.string();
        options.commandLine = "qmhost";
        char* text = nullptr;
        size_t size = 0;
        std::FILE* out = open_memstream(&text, &size);
        rc = host::RunDefaultSession(options, out);
        std::fclose(out);
        std::string report(text, size);
        std::free(text);
        return report;
    }

    std::filesystem::path m_dir;
};

}  // namespace hosttest

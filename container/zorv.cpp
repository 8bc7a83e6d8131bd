#include "container/zorv.h"

#include "container/extract_pipeline.h"
#include "container/messages.h"
#include "platform/text.h"

namespace rezirod {

bool CZorv::Open(const std::string& path) {
    m_fileName.clear();
    std::string reason;
    // The path is shown in the console's bytes (on Windows the ANSI code
    // page, while the path itself is UTF-8).
    const std::string shown = ConsoleBytes(path);
    if (!m_file.Open(path.c_str(), reason)) {
        m_output.Print(OpenFailureText(shown));
        m_output.Diagnose(CannotOpenLine(shown, reason));
        return false;
    }
    m_fileName = shown;
    return true;
}

bool CZorv::Extract(const std::string& path) {
    if (!Open(path)) return false;
    const bool whole = Walk(m_file);
    m_file.Close();
    return whole;
}

bool CZorv::Walk(ByteSource& source) {
    return ExtractAll(source, m_fileName, m_output, m_threads, m_form);
}

}  // namespace rezirod

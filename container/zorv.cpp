#include "container/zorv.h"

#include "container/extract_pipeline.h"
#include "container/messages.h"

namespace rezirod {

std::string InputPath;

CZorv::~CZorv() = default;

bool CZorv::Open() {
    m_fileName.clear();
    std::string reason;
    if (!m_file.Open(InputPath.c_str(), reason)) {
        m_output.Print(OpenFailureText(InputPath));
        m_output.Diagnose(CannotOpenLine(InputPath, reason));
        return false;
    }
    m_fileName = InputPath;
    m_fileSize = m_file.Size();
    return true;
}

bool CZorv::Extract() {
    if (!Open()) return false;
    const bool whole = Walk(m_file);
    m_file.Close();
    return whole;
}

bool CZorv::Walk(ByteSource& source) { return ExtractAll(source, m_fileName, m_output, m_threads); }

}  // namespace rezirod

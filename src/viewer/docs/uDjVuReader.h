#pragma once

#include "viewer/docs/uDocReader.h"

struct ddjvu_context_s;
struct ddjvu_document_s;
struct ddjvu_job_s;

namespace viewer {

// DjVu documents (one file, bundled or indirect), through DjVuLibre.
class TDjVuReader final : public TDocReader {
public:
    TDjVuReader();
    ~TDjVuReader() override;
    TDjVuReader(const TDjVuReader &) = delete;
    TDjVuReader &operator=(const TDjVuReader &) = delete;

    QString Open(const QString &FileName) override;
    int PageCount() const override { return FPageCount; }
    QSizeF PageSize(int Index) override;
    TDocPage RenderPage(int Index, double Dpi) override;

private:
    // Handles the library's messages until the job has ended; keeps the
    // last error message. False when the job failed.
    bool WaitFor(ddjvu_job_s *Job);
    void HandleMessages();

    ddjvu_context_s *FContext = nullptr;
    ddjvu_document_s *FDocument = nullptr;
    int FPageCount = 0;
    QString FLastMessage;
};

} // namespace viewer

#pragma once

#include <csignal>
#include <sys/resource.h>

namespace tamzo::test
{
// Lowers the process's file-size limit for its lifetime, as a nearly full disk or a quota does: a
// write beyond `bytes` is cut short or fails. Works for root as well, whom folder permissions do not
// stop. SIGXFSZ is ignored meanwhile, so the write fails instead of ending the process.
struct FileSizeLimit
{
    explicit FileSizeLimit (rlim_t bytes)
    {
        ::getrlimit (RLIMIT_FSIZE, &previous);
        previousHandler = std::signal (SIGXFSZ, SIG_IGN);
        rlimit limit { bytes, previous.rlim_max };
        ::setrlimit (RLIMIT_FSIZE, &limit);
    }

    ~FileSizeLimit()
    {
        ::setrlimit (RLIMIT_FSIZE, &previous);
        std::signal (SIGXFSZ, previousHandler);
    }

    FileSizeLimit (const FileSizeLimit&) = delete;
    FileSizeLimit& operator= (const FileSizeLimit&) = delete;

    rlimit previous {};
    void (*previousHandler) (int) = nullptr;
};
} // namespace tamzo::test

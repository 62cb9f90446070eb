// hoxen-check --jobs: the files of a run read and checked on worker threads
// ahead of their turn, so that the report, written in the order of the
// command line by one thread, waits only for the file it needs next. The
// check of a source needs nothing of the settings, which only filter what
// it found: those stay on the reporting thread.
#pragma once

#include "library_owned.h"
#include "source_file.h"

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class check_ahead {
public:
    // One file as a worker left it: its bytes, or why they could not be
    // read; its check, or none where it is for the reporting thread to check
    // as it reads (a source too large to hold every diagnostic of).
    struct checked {
        source_text source;
        bool read = false;
        std::string reason;
        hoxen_status status = HOXEN_OK;
        library_owned<hoxen_assembly> assembly;
    };

    // Starts jobs workers on files, at most a few files ahead of the report.
    check_ahead(const std::vector<std::string>& files, unsigned jobs);
    ~check_ahead();
    check_ahead(const check_ahead&) = delete;
    check_ahead& operator=(const check_ahead&) = delete;

    // File index's check, once it is done; taken in order, each once, and
    // given back by release before the next is taken.
    checked& take(std::size_t index);
    void release(std::size_t index);

private:
    void work();

    const std::vector<std::string>& files_;
    const std::size_t window_; // files read or checked ahead of the report at most
    std::vector<checked> slots_; // by index modulo window_
    std::vector<bool> done_;     // likewise
    std::size_t next_ = 0;       // the next file a worker takes
    std::size_t released_ = 0;   // the files the report is done with
    std::mutex mutex_;
    std::condition_variable ready_; // a file is checked
    std::condition_variable room_;  // a file was released
    std::vector<std::thread> workers_;
};

// hoxen-check --jobs: the files of a run read and checked on worker threads
// ahead of their turn, so that the report, written in the order of the
// command line by one thread, waits only for the file it needs next. Where
// the format's files stand alone, a worker makes the file's report too and
// the reporting thread only writes it.
#pragma once

#include "file_report.h"
#include "library_owned.h"
#include "source_file.h"

#include <condition_variable>
#include <cstddef>
#include <functional>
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
        // Its report, where the worker made it, and what it counted.
        bool reported = false;
        report_text report;
        report_counts counts;

        // Empty again for another file; the report's memory is kept.
        void start_over();
    };

    // What a worker does with a file it read, before its turn: checks it and
    // makes its report where it may, with true (and reported set where the
    // check succeeded), or leaves it to be checked and held for the
    // reporting thread, with false.
    using report_maker = std::function<bool(std::size_t index, checked& file)>;

    // Starts jobs workers on files, at most a few files ahead of the report;
    // make_report, where given, runs on the workers for each file read.
    check_ahead(const std::vector<std::string>& files, unsigned jobs, report_maker make_report = {});
    ~check_ahead();
    check_ahead(const check_ahead&) = delete;
    check_ahead& operator=(const check_ahead&) = delete;

    // File index's check, once it is done; taken in order, each once, and
    // given back by release before the next is taken. What it holds is
    // freed by the worker that takes its slot next.
    checked& take(std::size_t index);
    void release(std::size_t index);

private:
    void work();

    const std::vector<std::string>& files_;
    const report_maker make_report_;
    const std::size_t window_; // files read or checked ahead of the report at most
    std::vector<checked> slots_; // by index modulo window_
    std::vector<bool> done_;     // likewise
    std::size_t next_ = 0;       // the next file a worker takes
    std::size_t released_ = 0;   // the files the report is done with
    static constexpr std::size_t NONE_AWAITED = static_cast<std::size_t>(-1);
    std::size_t awaited_ = NONE_AWAITED; // the file the reporting thread waits for
    std::mutex mutex_;
    std::condition_variable ready_; // a file is checked
    std::condition_variable room_;  // a file was released
    std::vector<std::thread> workers_;
};

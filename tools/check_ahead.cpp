#include "check_ahead.h"

#include <hoxen/hoxen.h>

#include <algorithm>
#include <utility>

namespace {

// Above this size a source is checked by the reporting thread as it is read,
// a line's diagnostics at a time, rather than all held for their turn.
constexpr std::size_t HELD_SOURCE_MAX = 4 << 20;

} // namespace

check_ahead::check_ahead(const std::vector<std::string>& files, unsigned jobs, report_maker make_report)
    : files_(files), make_report_(std::move(make_report)), window_(4 * static_cast<std::size_t>(std::max(jobs, 1u))), slots_(window_), done_(window_, false)
{
    for (unsigned i = 0; i < jobs; ++i)
        workers_.emplace_back([this] { work(); });
}

check_ahead::~check_ahead()
{
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        next_ = files_.size(); // no more to take
        released_ = files_.size();
    }
    room_.notify_all();
    for (std::thread& worker : workers_)
        worker.join();
}

void check_ahead::checked::start_over()
{
    source = {};
    read = false;
    reason.clear();
    status = HOXEN_OK;
    assembly.reset();
    reported = false;
    report.clear(); // its memory kept for the next report
    counts = {};
}

void check_ahead::work()
{
    for (;;) {
        std::size_t index = 0;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            room_.wait(lock, [this] { return next_ >= files_.size() || next_ < released_ + window_; });
            if (next_ >= files_.size())
                return;
            index = next_++;
        }
        // The slot's last file was released before this index could be
        // taken: it is this worker's alone until it is done, and what the
        // last file left is freed here rather than on the reporting thread.
        checked& file = slots_[index % window_];
        file.start_over();
        file.read = read_source_file(files_[index], file.source, file.reason);
        const bool reported = file.read && make_report_ && make_report_(index, file);
        if (file.read && !reported && file.source.size <= HELD_SOURCE_MAX) {
            hoxen_assembly* assembly = nullptr;
            file.status = hoxen_check_with(file.source.bytes.get(), file.source.size, files_[index].c_str(), 0, &assembly);
            file.assembly.reset(assembly);
        }
        bool awaited = false;
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            done_[index % window_] = true;
            awaited = index == awaited_;
        }
        // The reporting thread is woken for the file it waits for alone: a
        // wakeup a file cost more than checking a small one.
        if (awaited)
            ready_.notify_one();
    }
}

check_ahead::checked& check_ahead::take(std::size_t index)
{
    std::unique_lock<std::mutex> lock(mutex_);
    awaited_ = index;
    ready_.wait(lock, [this, index] { return done_[index % window_]; });
    awaited_ = NONE_AWAITED;
    return slots_[index % window_];
}

void check_ahead::release(std::size_t index)
{
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        done_[index % window_] = false;
        released_ = index + 1;
    }
    room_.notify_one(); // room for one more file ahead
}

#include "sim/record/pipe.h"

#include <utility>

namespace record {

Pipe::Pipe(std::function<void(const Bytes&)> take) : take_(std::move(take)) {}

Pipe::~Pipe() {
    Close();
}

void Pipe::Send(Bytes* piece) {
    if (!thread_.joinable()) thread_ = std::thread([this] { Run(); });
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return queue_.size() < kQueued; });
    const size_t size = piece->Size();
    queue_.emplace_back();
    queue_.back().Swap(*piece);
    if (!spare_.empty()) {
        piece->Swap(spare_.back());
        spare_.pop_back();
    } else {
        piece->Reserve(size + size / 4);  // a new buffer, at once as large as the last
    }
    lock.unlock();
    changed_.notify_all();
}

void Pipe::Close() {
    if (!thread_.joinable()) return;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        closing_ = true;
    }
    changed_.notify_all();
    thread_.join();
}

void Pipe::Run() {
    for (;;) {
        Bytes piece;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            changed_.wait(lock, [this] { return !queue_.empty() || closing_; });
            if (queue_.empty()) return;
            piece.Swap(queue_.front());
            queue_.pop_front();
        }
        take_(piece);
        piece.Clear();
        {
            std::lock_guard<std::mutex> lock(mutex_);
            spare_.push_back(std::move(piece));
        }
        changed_.notify_all();
    }
}

}  // namespace record

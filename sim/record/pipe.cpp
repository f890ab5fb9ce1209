#include "sim/record/pipe.h"

#include <utility>

namespace record {

namespace {
// Every buffer but the sender's own: the queue's, and the one the thread is taking.
const size_t kInUse = Pipe::kQueued + 1;
}  // namespace

Pipe::Pipe(std::function<void(const Bytes&)> take, size_t pieceSize)
    : take_(std::move(take)), pieceSize_(pieceSize) {
    spare_.reserve(kInUse + 1);
}

Pipe::~Pipe() {
    Close();
}

void Pipe::Send(Bytes* piece) {
    if (!thread_.joinable()) {
        // Room set aside is not yet memory in use: the system gives it as it is written.
        if (pieceSize_) {
            spare_.resize(kInUse);
            for (Bytes& b : spare_) b.Reserve(pieceSize_ + pieceSize_ / 4);
        }
        thread_ = std::thread([this] { Run(); });
    }
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return count_ < kQueued; });
    const size_t size = piece->Size();
    queue_[(head_ + count_++) % kQueued].Swap(*piece);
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
            changed_.wait(lock, [this] { return count_ > 0 || closing_; });
            if (count_ == 0) return;
            piece.Swap(queue_[head_]);
            head_ = (head_ + 1) % kQueued;
            --count_;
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

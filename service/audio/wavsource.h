#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace zentrana {

// Random access to the bytes of a WAV file, so that a long file can be converted through a
// small buffer instead of being held whole in memory.
class TWavByteSource {
  public:
    virtual ~TWavByteSource() = default;
    virtual std::uint64_t size() const = 0;
    // Copies the bytes from `offset` on into `out`; returns how many, fewer at the end of the
    // file or on a read error (see error()).
    virtual std::size_t ReadAt(std::uint64_t offset, std::span<std::uint8_t> out) const = 0;
    // Text of the last read error, empty when there was none.
    virtual std::string error() const { return {}; }
};

// A file image already in memory.
class TSpanByteSource final : public TWavByteSource {
  public:
    explicit TSpanByteSource(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
    std::uint64_t size() const override { return bytes_.size(); }
    std::size_t ReadAt(std::uint64_t offset, std::span<std::uint8_t> out) const override;

  private:
    std::span<const std::uint8_t> bytes_;
};

// An open file, read with pread; its size is taken when it is opened.
class TFileByteSource final : public TWavByteSource {
  public:
    // On failure opened() is false and error() says why.
    explicit TFileByteSource(const std::string& filename);
    ~TFileByteSource() override;
    TFileByteSource(const TFileByteSource&) = delete;
    TFileByteSource& operator=(const TFileByteSource&) = delete;

    bool opened() const { return fd_ >= 0; }
    std::uint64_t size() const override { return size_; }
    std::size_t ReadAt(std::uint64_t offset, std::span<std::uint8_t> out) const override;
    std::string error() const override { return error_; }

  private:
    int fd_ = -1;
    std::uint64_t size_ = 0;
    mutable std::string error_;
};

}  // namespace zentrana

#include "Platform/Linux/LibraryProbe.hpp"

#include <elf.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <iterator>
#include <optional>
#include <set>
#include <string_view>

namespace orvane {
namespace {

// A whole file mapped for reading; empty when it cannot be.
class MappedFile {
public:
    explicit MappedFile(const std::string& path) {
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            return;
        }
        struct stat info {};
        if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0) {
            void* data = ::mmap(nullptr, static_cast<std::size_t>(info.st_size), PROT_READ,
                                MAP_PRIVATE, fd, 0);
            if (data != MAP_FAILED) {
                data_ = static_cast<const char*>(data);
                size_ = static_cast<std::size_t>(info.st_size);
            }
        }
        ::close(fd);
    }
    ~MappedFile() {
        if (data_ != nullptr) {
            ::munmap(const_cast<char*>(data_), size_);
        }
    }
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;

    // The `count` objects of type T at `offset`, when the file holds them all.
    template <typename T> const T* at(std::uint64_t offset, std::uint64_t count = 1) const {
        if (data_ == nullptr || offset > size_ || count > (size_ - offset) / sizeof(T)) {
            return nullptr;
        }
        return reinterpret_cast<const T*>(data_ + offset);
    }
    // The NUL-terminated text at `offset` within the `limit` bytes from `base`.
    std::optional<std::string_view> text(std::uint64_t base, std::uint64_t limit,
                                         std::uint64_t offset) const {
        const char* start = at<char>(base, limit);
        if (start == nullptr || offset >= limit) {
            return std::nullopt;
        }
        const void* end = std::memchr(start + offset, '\0', limit - offset);
        if (end == nullptr) {
            return std::nullopt;
        }
        return std::string_view(start + offset, static_cast<const char*>(end) - (start + offset));
    }
    std::size_t size() const { return size_; }

private:
    const char* data_ = nullptr;
    std::size_t size_ = 0;
};

using Missing = std::set<std::string, std::less<>>;

bool isFile(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// The path the loader's cache gives for `name` (its "new" format, which glibc writes since 2.32).
std::optional<std::string> fromCache(const std::string& name) {
    const MappedFile cache("/etc/ld.so.cache");
    constexpr std::string_view magic = "glibc-ld.so.cache1.1";
    constexpr std::uint64_t headerSize = 48;
    constexpr std::uint64_t entrySize = 24;
    // ELF, libc6, x86-64: the only entries the loader takes on this machine.
    constexpr std::int32_t wanted = 0x0303;
    const char* header = cache.at<char>(0, headerSize);
    if (header == nullptr || std::string_view(header, magic.size()) != magic) {
        return std::nullopt;
    }
    std::uint32_t count = 0;
    std::memcpy(&count, header + 20, sizeof count);
    for (std::uint32_t i = 0; i < count; ++i) {
        const char* entry = cache.at<char>(headerSize + i * entrySize, entrySize);
        if (entry == nullptr) {
            return std::nullopt;
        }
        std::int32_t flags = 0;
        std::uint32_t key = 0;
        std::uint32_t value = 0;
        std::memcpy(&flags, entry, 4);
        std::memcpy(&key, entry + 4, 4);
        std::memcpy(&value, entry + 8, 4);
        if (flags != wanted || cache.text(0, cache.size(), key) != name) {
            continue;
        }
        if (const auto path = cache.text(0, cache.size(), value)) {
            return std::string(*path);
        }
    }
    return std::nullopt;
}

std::optional<std::string> locate(const std::string& name) {
    if (name.find('/') != std::string::npos) {
        return isFile(name) ? std::optional<std::string>(name) : std::nullopt;
    }
    if (const char* paths = std::getenv("LD_LIBRARY_PATH")) {
        std::string_view rest(paths);
        while (!rest.empty()) {
            const auto end = rest.find_first_of(":;");
            const std::string_view folder = rest.substr(0, end);
            rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
            if (!folder.empty() && isFile(std::string(folder) + "/" + name)) {
                return std::string(folder) + "/" + name;
            }
        }
    }
    // The system's folders before the cache, which lists them too: a look at a few of them
    // costs less than searching the cache, which is only needed for the folders an
    // administrator added.
    for (const char* folder :
         {"/lib/x86_64-linux-gnu/", "/usr/lib/x86_64-linux-gnu/", "/lib/", "/usr/lib/"}) {
        if (isFile(folder + name)) {
            return folder + name;
        }
    }
    return fromCache(name);
}

std::uint32_t gnuHash(std::string_view name) {
    std::uint32_t hash = 5381;
    for (const char c : name) {
        hash = hash * 33 + static_cast<unsigned char>(c);
    }
    return hash;
}

// Reads the library at `path`: removes from `missing` the symbols it defines (as dlsym sees
// them: defined, global or weak, not a hidden version) and adds the libraries it needs to
// `needed`. False when it is not a 64-bit ELF file that can be read.
bool read(const std::string& path, Missing& missing, std::deque<std::string>& needed) {
    const MappedFile file(path);
    const auto* header = file.at<Elf64_Ehdr>(0);
    if (header == nullptr || std::memcmp(header->e_ident, ELFMAG, SELFMAG) != 0 ||
        header->e_ident[EI_CLASS] != ELFCLASS64 || header->e_shentsize != sizeof(Elf64_Shdr)) {
        return false;
    }
    const auto* sections = file.at<Elf64_Shdr>(header->e_shoff, header->e_shnum);
    if (sections == nullptr) {
        return false;
    }
    const auto linked = [&](const Elf64_Shdr& section) -> const Elf64_Shdr* {
        return section.sh_link < header->e_shnum ? &sections[section.sh_link] : nullptr;
    };
    const auto text = [&](const Elf64_Shdr& strings, std::uint64_t offset) {
        return file.text(strings.sh_offset, strings.sh_size, offset);
    };
    const Elf64_Shdr* dynsym = nullptr;
    const Elf64_Shdr* hashTable = nullptr;
    const std::uint16_t* versions = nullptr;
    for (int i = 0; i < header->e_shnum; ++i) {
        const Elf64_Shdr& section = sections[i];
        if (section.sh_type == SHT_DYNSYM) {
            dynsym = &section;
        } else if (section.sh_type == SHT_GNU_HASH) {
            hashTable = &section;
        } else if (section.sh_type == SHT_GNU_versym) {
            versions =
                file.at<std::uint16_t>(section.sh_offset, section.sh_size / sizeof(std::uint16_t));
        } else if (section.sh_type == SHT_DYNAMIC) {
            const Elf64_Shdr* strings = linked(section);
            const std::uint64_t count = section.sh_size / sizeof(Elf64_Dyn);
            const auto* entries = file.at<Elf64_Dyn>(section.sh_offset, count);
            for (std::uint64_t e = 0; strings != nullptr && entries != nullptr && e < count; ++e) {
                if (entries[e].d_tag == DT_NEEDED) {
                    if (const auto name = text(*strings, entries[e].d_un.d_val)) {
                        needed.emplace_back(*name);
                    }
                }
            }
        }
    }
    const Elf64_Shdr* strings = dynsym != nullptr ? linked(*dynsym) : nullptr;
    const std::uint64_t count = dynsym != nullptr ? dynsym->sh_size / sizeof(Elf64_Sym) : 0;
    const auto* symbols =
        dynsym != nullptr ? file.at<Elf64_Sym>(dynsym->sh_offset, count) : nullptr;
    if (missing.empty() || strings == nullptr || symbols == nullptr) {
        return true;
    }
    // Whether symbol `index` is `name`, as dlsym would find it.
    const auto defines = [&](std::uint64_t index, std::string_view name) {
        const Elf64_Sym& symbol = symbols[index];
        const auto binding = ELF64_ST_BIND(symbol.st_info);
        const bool hidden = versions != nullptr && (versions[index] & 0x8000) != 0;
        return symbol.st_shndx != SHN_UNDEF && !hidden &&
               (binding == STB_GLOBAL || binding == STB_WEAK || binding == STB_GNU_UNIQUE) &&
               text(*strings, symbol.st_name) == name;
    };
    const auto* head =
        hashTable != nullptr ? file.at<std::uint32_t>(hashTable->sh_offset, 4) : nullptr;
    if (head == nullptr || head[0] == 0) {
        // No hash table to look in: every symbol, one by one.
        for (std::uint64_t s = 0; s < count && !missing.empty(); ++s) {
            if (const auto name = text(*strings, symbols[s].st_name)) {
                if (const auto found = missing.find(*name);
                    found != missing.end() && defines(s, *name)) {
                    missing.erase(found);
                }
            }
        }
        return true;
    }
    // The GNU hash table, as the loader looks symbols up: the bucket of the name's hash, then
    // its chain of hashes (the last one with the low bit set).
    const std::uint32_t buckets = head[0];
    const std::uint32_t first = head[1];
    const std::uint64_t bucketsAt = hashTable->sh_offset + 16 + std::uint64_t(head[2]) * 8;
    const std::uint64_t chainsAt = bucketsAt + std::uint64_t(buckets) * 4;
    const std::uint64_t end = hashTable->sh_offset + hashTable->sh_size;
    const auto* bucket = file.at<std::uint32_t>(bucketsAt, buckets);
    const std::uint64_t chainCount = end > chainsAt ? (end - chainsAt) / 4 : 0;
    const auto* chains = file.at<std::uint32_t>(chainsAt, chainCount);
    if (bucket == nullptr || chains == nullptr) {
        return true;
    }
    for (auto wanted = missing.begin(); wanted != missing.end();) {
        const std::uint32_t hash = gnuHash(*wanted);
        bool found = false;
        for (std::uint64_t i = bucket[hash % buckets];
             i >= first && i - first < chainCount && i < count; ++i) {
            const std::uint32_t chained = chains[i - first];
            if ((chained | 1) == (hash | 1) && defines(i, *wanted)) {
                found = true;
                break;
            }
            if ((chained & 1) != 0) {
                break;
            }
        }
        wanted = found ? missing.erase(wanted) : std::next(wanted);
    }
    return true;
}

} // namespace

bool libraryDefines(const std::string& name, const std::vector<std::string>& symbols) {
    Missing missing(symbols.begin(), symbols.end());
    // As dlsym searches: the library, then what it needs, breadth first. A library that cannot
    // be found makes dlopen fail. Once every symbol is found, the libraries still queued are
    // only looked for, not read: reading costs page faults in files the run will not use.
    std::deque<std::string> queue{name};
    std::set<std::string> seen;
    while (!queue.empty()) {
        const std::string next = queue.front();
        queue.pop_front();
        if (!seen.insert(next).second) {
            continue;
        }
        const auto path = locate(next);
        if (!path || (!missing.empty() && !read(*path, missing, queue))) {
            return false;
        }
    }
    return missing.empty();
}

} // namespace orvane

// XMP larger than a JPEG segment: the file keeps a standard packet, which names the rest
// by a GUID (its xmpNote:HasExtendedXMP property), and the rest (the extended packet) in
// as many APP1 "http://ns.adobe.com/xmp/extension/" chunks as it needs. The other formats
// hold an XMP packet of any size: there both go as one packet. Portable; the packets are
// read as text only as far as these points need.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "image/picture_info.h"

// The GUID the standard packet names for its extended part (32 hexadecimal digits, as
// written), or empty when it names none or what it names is not such a GUID.
std::string extended_xmp_guid(const std::vector<uint8_t>& standard);

// The one packet for a format without a size limit: the standard packet with the extended
// packet's descriptions put inside its rdf:RDF, and the property naming the extended part
// taken out. The standard packet alone when there is no extended part or either packet is
// not shaped as expected.
std::vector<uint8_t> whole_xmp(const picture_metadata& metadata);

// The extended XMP's chunks of one JPEG file, put back together: the packet that `guid`
// names, when its chunks are all there, agree on its length and cover it exactly once.
class extended_xmp_chunks {
 public:
  explicit extended_xmp_chunks(std::string guid) : guid_(std::move(guid)) {}
  // One chunk's payload, after the signature: GUID, full length, offset, bytes. Chunks of
  // another GUID are passed over; a damaged one spoils the whole packet.
  void add(const uint8_t* p, size_t n, size_t file_size);
  // The packet, or empty.
  std::vector<uint8_t> assembled() const;

 private:
  struct piece {
    uint32_t offset;
    const uint8_t* bytes;
    size_t size;
  };
  std::string guid_;
  uint32_t length_ = 0;
  bool bad_ = false;
  std::vector<piece> pieces_;
};

// The APP1 payloads (signature included) that carry `packet` under `guid`, each within a
// segment's 65533 bytes; none for an empty packet or one beyond 4 GiB.
std::vector<std::vector<uint8_t>> extended_xmp_payloads(const std::vector<uint8_t>& packet, const std::string& guid);

extern const char extended_xmp_signature[];  // "http://ns.adobe.com/xmp/extension/" and its NUL
constexpr size_t extended_xmp_prefix = 35;

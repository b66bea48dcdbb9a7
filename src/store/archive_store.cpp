#include "store/archive_store.h"

#include <vector>

#include "platform/coding.h"
#include "platform/error_numbers.h"
#include "store/read_part.h"

namespace pelko {

Status index_archive(File& archive, bool check_all, ArchiveIndex* index) {
  *index = ArchiveIndex{};
  if (Status failed = file_size(archive, &index->size); !failed.ok()) return failed;
  std::uint64_t at = 0;
  std::string head, body;
  while (at < index->size) {
    // What a power cut leaves of the last append: a record whose end never
    // came, or sectors of it that hold NULs or older bytes. Anything else
    // that does not check out is damage.
    const auto cut = [&] {
      std::string rest;
      if (!read_part(archive, at, index->size - at, &rest).ok() || whole_record_in(rest)) {  // not known: damage
        index->state = ArchiveIndex::State::kDamaged;
        index->why = "the record at byte " + std::to_string(at) + " does not check out";
        index->damaged_at = at;
        return Status{};
      }
      index->state = ArchiveIndex::State::kCutEnd;
      index->cut_at = at;
      return Status{};
    };
    if (Status failed = read_part(archive, at, kRecordHeadSize, &head); !failed.ok()) return failed;
    const RecordHead h = decode_record_head(head);
    if (!h.ours) return cut();
    ArchiveRecord record{at, kRecordHeadSize + h.body_size, h.kind, 0};
    if (record.size > index->size - at) return cut();
    const bool last = at + record.size == index->size;
    if (check_all || last || record.kind == ArchiveRecordKind::kRun) {
      if (Status failed = read_part(archive, at + kRecordHeadSize, h.body_size, &body); !failed.ok()) return failed;
      if (!body_checks_out(h, body)) return cut();
      if (record.kind == ArchiveRecordKind::kGroup && body.size() >= 4) record.messages = decode_fixed32(body.data());
    }
    index->records.push_back(record);
    at += record.size;
  }
  index->cut_at = at;
  // Behind an ended run's last group there is no torn append: a group
  // record there that does not check out is damage.
  const std::vector<ArchiveRecord>& records = index->records;
  if (!check_all && records.size() >= 2 && records.back().kind == ArchiveRecordKind::kRunEnd &&
      records[records.size() - 2].kind == ArchiveRecordKind::kGroup) {
    const ArchiveRecord& group = records[records.size() - 2];
    if (const Status read = read_archive_body(archive, group, &body); read.error == kDeviceIoError) {
      index->state = ArchiveIndex::State::kDamaged;
      index->why = "the record at byte " + std::to_string(group.at) + " does not check out";
      index->damaged_at = group.at;
    } else if (!read.ok()) {
      return read;
    }
  }
  return {};
}

Status read_archive_body(File& archive, const ArchiveRecord& record, std::string* body) {
  std::string head;
  if (Status failed = read_part(archive, record.at, kRecordHeadSize, &head); !failed.ok()) return failed;
  const RecordHead h = decode_record_head(head);
  if (Status failed = read_part(archive, record.at + kRecordHeadSize, record.size - kRecordHeadSize, body);
      !failed.ok())
    return failed;
  if (head.size() < kRecordHeadSize || !body_checks_out(h, *body)) return {kDeviceIoError, &archive, {}};
  return {};
}

}  // namespace pelko

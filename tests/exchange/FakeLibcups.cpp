// The functions of libcups that the printer looks up, answering from the script in
// FakeLibcups.h. The declarations come from CUPS's header, so a signature that drifts from the
// real one does not build.
#include "tests/exchange/FakeLibcups.h"

#include <cstdlib>
#include <cstring>

namespace {

using jb::test::FakeLibcups;
using Step = FakeLibcups::Step;

// Built at the first call and shared by all functions here, so what one function records is seen
// by the test and by the others.
FakeLibcups& State() {
  static FakeLibcups state;
  return state;
}

bool Fails(Step step) {
  return State().failAt == step;
}

// Differs from 0, which stands for a failed creation in cupsCreateDestJob and for no cancelled job
// in the recorded state.
constexpr int kJobId = 42;

}  // namespace

// C linkage keeps the symbol's name plain, so it can be looked up by name in the loaded library.
// The pointer leads to the live state: a change to the script counts from the next call on.
extern "C" FakeLibcups* JbFakeLibcups() {
  return &State();
}

void cupsSetPasswordCB2(cups_password_cb2_t cb, void* /*user_data*/) {
  State().calls.push_back("cupsSetPasswordCB2");
  State().passwordCallback = cb;
}

namespace {

// Sets an option in a list and returns the new count, which the caller must store. A name already
// present gets the new value and the count stays; otherwise the array grows by one. It leaves the
// live counts alone, so a destination's own options are not taken for a list of the caller's.
int AddTo(const char* name, const char* value, int count, cups_option_t** options) {
  for (int i = 0; i < count; ++i) {
    if (std::strcmp((*options)[i].name, name) == 0) {
      std::free((*options)[i].value);
      (*options)[i].value = strdup(value);
      return count;
    }
  }
  // With an empty list *options is null and realloc acts as malloc, so the first option needs no
  // case of its own.
  auto* grown = static_cast<cups_option_t*>(
      std::realloc(*options, sizeof(cups_option_t) * static_cast<std::size_t>(count + 1)));
  if (grown == nullptr)
    std::abort();
  grown[count].name = strdup(name);
  grown[count].value = strdup(value);
  *options = grown;
  return count + 1;
}

void FreeList(int count, cups_option_t* options) {
  for (int i = 0; i < count; ++i) {
    std::free(options[i].name);
    std::free(options[i].value);
  }
  std::free(options);
}

}  // namespace

int cupsAddOption(const char* name, const char* value, int num_options, cups_option_t** options) {
  // A null pointer marks the start of a new list. Three options added to one list therefore raise
  // the count by one, and the single cupsFreeOptions call lowers it again.
  if (*options == nullptr)
    ++State().liveOptionLists;
  return AddTo(name, value, num_options, options);
}

void cupsFreeOptions(int num_options, cups_option_t* options) {
  if (options == nullptr)
    return;
  FreeList(num_options, options);
  --State().liveOptionLists;
}

// The result points into the list and is valid until that option is replaced or the list is freed.
const char* cupsGetOption(const char* name, int num_options, cups_option_t* options) {
  for (int i = 0; i < num_options; ++i) {
    if (std::strcmp(options[i].name, name) == 0)
      return options[i].value;
  }
  return nullptr;
}

cups_dest_t* cupsGetNamedDest(http_t* /*http*/, const char* name, const char* instance) {
  FakeLibcups& state = State();
  state.calls.push_back(std::string("cupsGetNamedDest ") + (name ? name : "(default)") + " " +
                        (instance ? instance : "(none)"));
  if (!state.haveDest)
    return nullptr;
  // Zeroed memory leaves the instance and the option list null, which AddTo and cupsFreeDests rely
  // on.
  auto* dest = static_cast<cups_dest_t*>(std::calloc(1, sizeof(cups_dest_t)));
  dest->name = strdup("fake");
  dest->is_default = 1;
  dest->num_options = AddTo("printer-info", "fake", 0, &dest->options);
  if (state.haveMakeAndModel) {
    dest->num_options = AddTo("printer-make-and-model", state.makeAndModel.c_str(),
                              dest->num_options, &dest->options);
  }
  ++state.liveDests;
  return dest;
}

void cupsFreeDests(int num_dests, cups_dest_t* dests) {
  for (int i = 0; i < num_dests; ++i) {
    std::free(dests[i].name);
    std::free(dests[i].instance);
    // Matches the lists built by AddTo in cupsGetNamedDest, which were not counted in
    // liveOptionLists.
    FreeList(dests[i].num_options, dests[i].options);
    --State().liveDests;
  }
  std::free(dests);
}

cups_dinfo_t* cupsCopyDestInfo(http_t* /*http*/, cups_dest_t* /*dest*/) {
  State().calls.push_back("cupsCopyDestInfo");
  // The failure comes before the count, since a null result gives the caller nothing to free.
  if (Fails(Step::CopyDestInfo))
    return nullptr;
  ++State().liveInfos;
  // The type is opaque to callers; any allocation stands for it.
  return static_cast<cups_dinfo_t*>(std::malloc(16));
}

void cupsFreeDestInfo(cups_dinfo_t* dinfo) {
  if (dinfo == nullptr)
    return;
  std::free(dinfo);
  --State().liveInfos;
}

ipp_status_t cupsCreateDestJob(http_t* /*http*/, cups_dest_t* /*dest*/, cups_dinfo_t* /*info*/,
                               int* job_id, const char* title, int num_options,
                               cups_option_t* options) {
  FakeLibcups& state = State();
  state.calls.push_back("cupsCreateDestJob");
  state.title = title ? title : "";
  // Copied as strings, because the caller may free its options right after the call. Title and
  // options are recorded even when the creation is scripted to fail.
  for (int i = 0; i < num_options; ++i)
    state.jobOptions.emplace_back(options[i].name, options[i].value);
  if (Fails(Step::CreateDestJob)) {
    *job_id = 0;
    return IPP_STATUS_ERROR_NOT_ACCEPTING_JOBS;
  }
  *job_id = kJobId;
  return state.createStatus;
}

http_status_t cupsStartDestDocument(http_t* /*http*/, cups_dest_t* /*dest*/, cups_dinfo_t* /*info*/,
                                    int job_id, const char* /*docname*/, const char* format,
                                    int num_options, cups_option_t* /*options*/,
                                    int last_document) {
  FakeLibcups& state = State();
  // Job number, option count and last-document flag go into one text, such as
  // "cupsStartDestDocument 42 0 1", so a test can compare them together with the order of calls.
  state.calls.push_back("cupsStartDestDocument " + std::to_string(job_id) + " " +
                        std::to_string(num_options) + " " + std::to_string(last_document));
  state.format = format ? format : "";
  return Fails(Step::StartDestDocument) ? HTTP_STATUS_ERROR : HTTP_STATUS_CONTINUE;
}

http_status_t cupsWriteRequestData(http_t* /*http*/, const char* buffer, size_t length) {
  State().calls.push_back("cupsWriteRequestData");
  // Appended before the scripted failure is looked at, so a refused write still shows in the
  // document. Data sent in several calls is joined in order.
  State().document.append(buffer, length);
  return Fails(Step::Write) ? HTTP_STATUS_ERROR : HTTP_STATUS_CONTINUE;
}

ipp_status_t cupsFinishDestDocument(http_t* /*http*/, cups_dest_t* /*dest*/,
                                    cups_dinfo_t* /*info*/) {
  State().calls.push_back("cupsFinishDestDocument");
  return Fails(Step::Finish) ? IPP_STATUS_ERROR_INTERNAL : IPP_STATUS_OK;
}

ipp_status_t cupsCancelDestJob(http_t* /*http*/, cups_dest_t* /*dest*/, int job_id) {
  State().calls.push_back("cupsCancelDestJob");
  State().cancelledJob = job_id;
  return IPP_STATUS_OK;
}

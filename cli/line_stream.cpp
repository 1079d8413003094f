/*
 * Cuts the written text at each '\n' and passes the lines, empty ones included, to the sink.
 */
#include "cli/line_stream.h"

namespace vorlo::cli {

LineStream::LineStream(std::function<void(const std::string&)> sink) : std::ostream(nullptr), buffer_(std::move(sink))
{
    // The base class is built before buffer_, so it starts with no buffer; attaching one here also
    // clears the error state this left.
    rdbuf(&buffer_);
}

LineStream::~LineStream() { buffer_.FlushPartial(); }

void LineStream::Buffer::FlushPartial()
{
    if (pending_.empty()) return;
    sink_(pending_);
    pending_.clear();
}

LineStream::Buffer::int_type LineStream::Buffer::overflow(int_type ch)
{
    if (traits_type::eq_int_type(ch, traits_type::eof())) return traits_type::not_eof(ch);
    const char c = traits_type::to_char_type(ch);
    if (c == '\n') {
        sink_(pending_);
        pending_.clear();
    } else {
        pending_ += c;
    }
    return ch;
}

std::streamsize LineStream::Buffer::xsputn(const char* s, std::streamsize n)
{
    // No put area is ever set up, so each character takes the path through overflow.
    for (std::streamsize i = 0; i < n; ++i) overflow(traits_type::to_int_type(s[i]));
    return n;
}

} // namespace vorlo::cli

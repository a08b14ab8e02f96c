// Writers of the JSON form of the message detail records, written once for both targets
// (`JsonTextSink`, `JsonValueSink`). Only message_detail_json.cpp instantiates them.
//
// Members in the records' field order; "written as null" fields always, "key left out" fields
// only when present; bytes and pairs as arrays of numbers.
#pragma once

#include <type_traits>
#include <variant>

#include "mirvok/json_sink.hpp"
#include "mirvok/message_detail.hpp"
#include "mirvok/message_detail_names.hpp"

namespace mirvok::codec {

template <class W>
void write_bytes(W& w, const Bytes& bytes) {
    w.begin_array();
    for (const auto b : bytes) {
        w.u64(b);
    }
    w.end_array();
}

template <class W>
void write_dimensions(W& w, const Dimensions& d) {
    w.begin_array();
    w.u64(d.width);
    w.u64(d.height);
    w.end_array();
}

template <class W>
void write_optional_text(W& w, const std::optional<std::string>& s) {
    if (s) {
        w.string(*s);
    } else {
        w.null();
    }
}

template <class W>
void write_optional_bytes(W& w, const std::optional<Bytes>& b) {
    if (b) {
        write_bytes(w, *b);
    } else {
        w.null();
    }
}

template <class W>
void write_texts(W& w, const std::vector<std::string>& texts) {
    w.begin_array();
    for (const auto& t : texts) {
        w.string(t);
    }
    w.end_array();
}

template <class W>
void write(W& w, const ImageCardText& t) {
    w.begin_object();
    w.key("text"), w.string(t.text);
    w.key("x"), w.f32(t.x);
    w.key("y"), w.f32(t.y);
    w.key("anchor"), w.string(kAnchorNames[static_cast<std::size_t>(t.anchor)]);
    if (t.font_size) {
        w.key("font_size"), w.u64(*t.font_size);
    }
    if (t.font_color) {
        w.key("font_color"), w.string(*t.font_color);
    }
    if (t.font_weight) {
        w.key("font_weight"), w.u64(*t.font_weight);
    }
    w.end_object();
}

template <class W>
void write(W& w, const BotImageCard& c) {
    w.begin_object();
    w.key("title"), write(w, c.title);
    w.key("label"), write(w, c.label);
    w.key("dimensions"), write_dimensions(w, c.dimensions);
    w.key("thumbnail_path"), write_optional_text(w, c.thumbnail_path);
    w.key("inline_preview"), write_optional_bytes(w, c.inline_preview);
    w.end_object();
}

template <class W>
void write(W& w, const BotTableCell& c) {
    w.begin_object();
    w.key("text"), w.string(c.text);
    w.key("header"), w.boolean(c.header);
    w.end_object();
}

template <class W>
void write(W& w, const BotButton& b) {
    w.begin_object();
    w.key("id"), w.string(b.id);
    w.key("text"), w.string(b.text);
    if (b.open_user_id) {
        w.key("open_user_id"), w.string(*b.open_user_id);
    }
    w.end_object();
}

template <class W>
void write(W& w, const MessageAttachment& a) {
    w.begin_object();
    w.key("kind"), w.u64(a.kind);
    w.key("path"), w.string(a.path);
    w.key("name"), write_optional_text(w, a.name);
    if (a.thumbnail_path) {
        w.key("thumbnail_path"), w.string(*a.thumbnail_path);
    }
    if (a.inline_jpeg) {
        w.key("inline_jpeg"), write_bytes(w, *a.inline_jpeg);
    }
    if (a.video_dimensions) {
        w.key("video_dimensions"), write_dimensions(w, *a.video_dimensions);
    }
    w.end_object();
}

template <class W>
void write(W& w, const FriendCandidate& f) {
    w.begin_object();
    w.key("uid"), w.string(f.uid);
    w.key("name"), w.string(f.name);
    w.key("verification"), w.string(f.verification);
    w.end_object();
}

template <class W>
void write(W& w, const ReplyQuote& q) {
    w.begin_object();
    w.key("message_id"), w.string(q.message_id);
    w.key("message_seq"), w.u64(q.message_seq);
    w.key("from_uid"), w.string(q.from_uid);
    w.key("from_name"), w.string(q.from_name);
    w.key("text"), w.string(q.text);
    w.key("attachment");
    if (q.attachment) {
        write(w, *q.attachment);
    } else {
        w.null();
    }
    w.end_object();
}

template <class W>
void write(W& w, const ForwardItem& f) {
    w.begin_object();
    w.key("sender"), w.string(f.sender);
    w.key("timestamp"), w.i64(f.timestamp);
    w.key("text"), w.string(f.text);
    w.key("attachment");
    if (f.attachment) {
        write(w, *f.attachment);
    } else {
        w.null();
    }
    if (f.contact) {
        w.key("contact"), write(w, *f.contact);
    }
    w.end_object();
}

template <class W, class Rows>
void write_rows(W& w, const Rows& rows) {
    w.begin_array();
    for (const auto& row : rows) {
        w.begin_array();
        for (const auto& item : row) {
            write(w, item);
        }
        w.end_array();
    }
    w.end_array();
}

template <class W>
struct DetailWriter {
    W& w;
    void operator()(const MessageDetail::BotImageCard& v) { write(w, *v.card); }
    void operator()(const MessageDetail::BotTable& v) { write_rows(w, v.rows); }
    void operator()(const MessageDetail::PagedBotTable& v) {
        w.begin_object();
        w.key("preview"), write_rows(w, v.preview);
        w.key("total_rows"), w.u64(v.total_rows);
        w.key("header_rows"), w.u64(v.header_rows);
        w.end_object();
    }
    void operator()(const MessageDetail::BotKeyboard& v) { write_rows(w, v.rows); }
    void operator()(const MessageDetail::BotReply& v) {
        w.begin_object();
        w.key("quote"), write(w, v.quote);
        w.key("keyboard"), write_rows(w, v.keyboard);
        w.end_object();
    }
    void operator()(const MessageDetail::BotPhoto& v) {
        w.begin_object();
        w.key("caption"), w.string(v.caption);
        w.key("keyboard"), write_rows(w, v.keyboard);
        if (v.thumbnail_path) {
            w.key("thumbnail_path"), w.string(*v.thumbnail_path);
        }
        if (v.inline_jpeg) {
            w.key("inline_jpeg"), write_bytes(w, *v.inline_jpeg);
        }
        w.end_object();
    }
    void operator()(const MessageDetail::Reply& v) { write(w, v.quote); }
    void operator()(const MessageDetail::Mentions& v) {
        w.begin_object();
        w.key("uids"), write_texts(w, v.uids);
        w.key("names"), write_texts(w, v.names);
        w.key("reply");
        if (v.reply) {
            write(w, *v.reply);
        } else {
            w.null();
        }
        w.end_object();
    }
    void operator()(const MessageDetail::ImageThumbnail& v) { w.string(v.path); }
    void operator()(const MessageDetail::ImagePreview& v) {
        w.begin_object();
        w.key("path"), write_optional_text(w, v.path);
        w.key("jpeg"), write_bytes(w, v.jpeg);
        w.end_object();
    }
    void operator()(const MessageDetail::VideoPreview& v) {
        w.begin_object();
        w.key("cover"), write_optional_text(w, v.cover);
        w.key("dimensions"), write_dimensions(w, v.dimensions);
        w.end_object();
    }
    void operator()(const MessageDetail::VoiceWaveform& v) { write_bytes(w, v.samples); }
    void operator()(const MessageDetail::ContactCard& v) {
        w.begin_object();
        w.key("uid"), w.string(v.uid);
        w.key("name"), w.string(v.name);
        w.key("verification"), w.string(v.verification);
        w.end_object();
    }
    void operator()(const MessageDetail::RedPacket& v) {
        w.begin_object();
        w.key("id"), w.string(v.id);
        w.key("remark"), w.string(v.remark);
        w.key("currency"), w.string(v.currency);
        w.key("status");
        v.status ? w.u64(*v.status) : w.null();
        w.key("expires_at_ms");
        v.expires_at_ms ? w.i64(*v.expires_at_ms) : w.null();
        w.end_object();
    }
    void operator()(const MessageDetail::Screenshot& v) {
        w.begin_object();
        w.key("actor_uid"), w.string(v.actor_uid);
        w.key("actor_name"), w.string(v.actor_name);
        w.end_object();
    }
    void operator()(const MessageDetail::Location& v) {
        w.begin_object();
        w.key("lat"), w.f64(v.lat);
        w.key("lng"), w.f64(v.lng);
        w.key("title"), w.string(v.title);
        w.key("address"), w.string(v.address);
        w.end_object();
    }
    void operator()(const MessageDetail::Forward& v) {
        w.begin_object();
        w.key("total"), w.u64(v.total);
        w.key("messages");
        w.begin_array();
        for (const auto& item : v.messages) {
            write(w, item);
        }
        w.end_array();
        w.end_object();
    }
};

template <class W>
void write(W& w, const MessageDetail& d) {
    w.begin_object();
    std::visit(
        [&w](const auto& v) {
            w.key(kVariantName<std::remove_cvref_t<decltype(v)>>);
            DetailWriter<W>{w}(v);
        },
        d.value);
    w.end_object();
}

}  // namespace mirvok::codec

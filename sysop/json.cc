/*
 * Builds JSON values and turns them into text. Each maker sets the kind and the field that goes
 * with it, and Set and Add store their argument in the parent, so later changes to a copied
 * original do not reach the tree. JsonText walks the finished tree through Write, which goes by
 * kind alone and ignores the other fields.
 */
#include "sysop/json.h"

#include <cstdio>
#include <utility>

Json Json::Null() { return Json{}; }

Json Json::Bool(bool b) {
  Json j;
  j.kind = Kind::kBool;
  j.flag = b;
  return j;
}

Json Json::Number(int64_t n) {
  Json j;
  j.kind = Kind::kNumber;
  j.number = n;
  return j;
}

Json Json::String(std::string s) {
  Json j;
  j.kind = Kind::kString;
  j.text = std::move(s);
  return j;
}

Json Json::Array() {
  Json j;
  j.kind = Kind::kArray;
  return j;
}

Json Json::Object() {
  Json j;
  j.kind = Kind::kObject;
  return j;
}

Json& Json::Set(const std::string& name, Json value) {
  // Appends without looking for the name, so setting a name twice writes it twice. The kind is not
  // changed: on a value that is not an object the member is never written.
  members.push_back(JsonMember{name, std::move(value)});
  return *this;
}

Json& Json::Add(Json value) {
  items.push_back(std::move(value));
  return *this;
}

std::string JsonQuoted(const std::string& s) {
  std::string out = "\"";
  for (char ch : s) {
    // Where char is signed, a byte such as 0x82 would be negative and be taken for a control
    // character below.
    const unsigned char c = static_cast<unsigned char>(ch);
    if (c == '"') {
      out += "\\\"";
    } else if (c == '\\') {
      out += "\\\\";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c < 0x20 || c == 0x7F) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", c);
      out += buf;
    } else if (c >= 0x80) {
      // The byte's code point, U+0080 to U+00FF, in UTF-8: two bytes.
      out += static_cast<char>(0xC0 | (c >> 6));
      // For example, 0xE9 becomes 0xC3 0xA9.
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += ch;
    }
  }
  return out + "\"";
}

namespace {
void Write(const Json& j, std::string& out) {
  switch (j.kind) {
    case Json::Kind::kNull: out += "null"; break;
    case Json::Kind::kBool: out += j.flag ? "true" : "false"; break;
    case Json::Kind::kNumber: out += std::to_string(j.number); break;
    case Json::Kind::kString: out += JsonQuoted(j.text); break;
    case Json::Kind::kArray: {
      out += '[';
      for (size_t i = 0; i < j.items.size(); ++i) {
        // No comma before the first item, so an empty array gives [].
        if (i) out += ',';
        Write(j.items[i], out);
      }
      out += ']';
      break;
    }
    case Json::Kind::kObject: {
      out += '{';
      for (size_t i = 0; i < j.members.size(); ++i) {
        if (i) out += ',';
        out += JsonQuoted(j.members[i].name);
        out += ':';
        Write(j.members[i].value, out);
      }
      out += '}';
      break;
    }
  }
}
}  // namespace

std::string JsonText(const Json& value) {
  std::string out;
  Write(value, out);
  return out;
}

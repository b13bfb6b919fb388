// A text asset: the raw bytes of a file carried by a bundle or the resource tree (scripts, tables,
// configuration). The bytes are kept exactly; `Text` reads them as UTF-8.
#pragma once

#include <memory>
#include <string>

#include "engine/core/Object.h"

namespace engine {

class TextAsset final : public Object {
public:
    TextAsset(std::string name, std::string bytes) : Object(std::move(name)), _bytes(std::move(bytes)) {}

    const std::string& Bytes() const { return _bytes; }
    const std::string& Text() const { return _bytes; }

    std::shared_ptr<Object> CloneObject() const override {
        return std::make_shared<TextAsset>(Name(), _bytes);
    }

private:
    std::string _bytes;
};

}  // namespace engine

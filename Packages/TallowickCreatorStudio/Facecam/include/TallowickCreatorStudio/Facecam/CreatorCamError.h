#pragma once

// A failure of the creator camera's own file-writing tools, in the "CreatorCam" domain, told
// apart by its code.

#include <stdexcept>
#include <string_view>

class CreatorCamError : public std::runtime_error {
public:
    static constexpr std::string_view domain = "CreatorCam";

    explicit CreatorCamError(int code);

    int code() const { return m_code; }

private:
    int m_code;
};

#pragma once

// One visitor made of several lambdas, one for each alternative of a variant:
// std::visit(Overloaded{[](const A&) {...}, [](const B&) {...}}, value).

namespace platform {

template <class... Cases> struct Overloaded : Cases... {
    using Cases::operator()...;
};
template <class... Cases> Overloaded(Cases...) -> Overloaded<Cases...>;

} // namespace platform

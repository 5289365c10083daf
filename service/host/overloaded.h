#pragma once

namespace zentrana {

// One visitor for std::visit made of several lambdas, one per alternative.
template <typename... Visitors>
struct Overloaded : Visitors... {
    using Visitors::operator()...;
};

// Not every compiler the project builds with deduces the lambdas' types from an aggregate yet.
template <typename... Visitors>
Overloaded(Visitors...) -> Overloaded<Visitors...>;

}  // namespace zentrana

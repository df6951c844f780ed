#include "common/DiagnosticsTo.h"

#include <ostream>
#include <utility>

DiagnosticsTo::DiagnosticsTo(std::ostream& stream)
    : previous(Diagnostics::setSink([&stream](Diagnostics::Channel, const std::string& text) {
          stream << text << std::flush;
      }))
{
}

DiagnosticsTo::~DiagnosticsTo()
{
    Diagnostics::setSink(std::move(previous));
}

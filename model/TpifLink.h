#pragma once
// Link parameter: stands in a merged group for a parameter of another group, which it does not
// own; it shows the target's current value and never stores one.

#include "model/TParametrIniFayla.h"

class TpifLink : public TParametrIniFayla {
  public:
    TParametrIniFayla* target = nullptr;

    explicit TpifLink(TParametrIniFayla* linked);
    ~TpifLink() override;

    TAnsiString ToText() const override;
};

// The parameter that a chain of links stands for (links of links are followed to the end); any
// other parameter, and null, as it is.
TParametrIniFayla* FollowLinks(TParametrIniFayla* parameter);

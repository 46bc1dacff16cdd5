// Every case the style checks report, and those they must leave alone. Each reported line says
// what is expected on it after "expect:".
#include "OutsideTheTree.h"

#include <vector>

class Named {
    int m_count = 0;

public:
    int count = 0;
};

class Unnamed {
    int count = 0; // expect: private data member 'count' is not named m_count

protected:
    int level = 1; // expect: protected data member 'level' is not named m_level
};

struct Record {
    int shown = 0;

private:
    int hidden = 0; // expect: private data member 'hidden' is not named m_hidden
};

#define REPEAT(times) for (int turn = 0; turn < (times); ++turn) (void)turn

int branches(int value)
{
    auto copy = [value] { return value; };
    if (value == 0) return 1; // expect: the body of this if is not inside braces
    else if (value > 2) {
        return 2;
    } else return 3; // expect: the body of this else is not inside braces
}

int loops(int value)
{
    for (int index = 0; index < value; ++index) ++value; // expect: the body of this for is not inside braces
    while (value > 9) --value; // expect: the body of this while is not inside braces
    do ++value; // expect: the body of this do is not inside braces
    while (value < 3);
    for (int item : std::vector<int>{}) (void)item; // expect: the body of this for is not inside braces
    REPEAT(3);
    if (value > 4) [[unlikely]] {
        --value;
    }
    if (value > 5) [[likely]] --value; // expect: the body of this if is not inside braces
    return value;
}

// Reported once for the template, not for each instantiation.
template <class Number> int sign(Number number)
{
    if (number < 0) return -1; // expect: the body of this if is not inside braces
    return 1;
}

int signs()
{
    return sign(1) + sign(-2.0) + OutsideTheTree{}.unbraced(1);
}

// Stands for a library's header: it breaks both rules and nothing is reported.
#pragma once

class OutsideTheTree {
public:
    int unbraced(int value)
    {
        if (value) return m_offset + count;
        return 0;
    }

private:
    int count = 0;
    int m_offset = 0;
};

// A thread-safe ArrayList shared by several threads: every add lands, and the re-entrant lock
// lets element callbacks reach back into the list.
#include "lib/ArrayList.h"

#include "tests/support/TestObjects.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace
{

// Its doit() runs while the list is walking its own elements, so both calls in it re-enter a list
// that is already busy on the same thread. A lock that one thread could not take twice would hang
// there.
class ReentrantObject : public IntObject
{
public:
    ReentrantObject(ArrayList* list, int v) : IntObject(v), m_list(list) {}
    void doit() override { seen = m_list->getUsedSize() + (m_list->get(0) ? 1 : 0); }
    int seen = 0;

private:
    ArrayList* m_list;
};

TEST(ArrayListThreads, ConcurrentAddsAndReadsAllLand)
{
    // Starting at capacity 1 with a step of 1 makes the array grow again and again while other
    // threads add and read.
    ArrayList list(true, true, 1, 1);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back(
            [&list, t]
            {
                for (int i = 0; i < 500; ++i)
                {
                    // The thread number times 1000 keeps values distinct across threads, for
                    // example 3000 to 3499 for the last one.
                    list.add(new IntObject(t * 1000 + i));
                    list.get(i);
                }
            });
    for (auto& th : threads)
        th.join();
    ASSERT_EQ(list.getUsedSize(), 2000);
    list.sort(0);
    for (int i = 1; i < 2000; ++i)
        EXPECT_LE(static_cast<IntObject*>(list.get(i - 1))->value,
                  static_cast<IntObject*>(list.get(i))->value);
}

TEST(ArrayListThreads, CallbacksMayReenterTheList)
{
    ArrayList list(true, true, 2, 2);
    auto* a = new ReentrantObject(&list, 1);
    list.add(a);
    std::thread other([&list] { list.doit(); });
    other.join();
    EXPECT_EQ(a->seen, 2);
}

} // namespace

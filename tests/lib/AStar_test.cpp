// A* search: shortest paths on a grid against a breadth-first reference, exhausting a space
// without a goal, reopening closed nodes, moving improved open nodes up, the log lines of the
// two categories, and that every node handed to the search is freed with it.
#include "lib/AStar.h"

#include "tests/support/CaptureLogger.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <deque>
#include <string>
#include <vector>

namespace
{

int g_liveNodes = 0;
int g_expands = 0;

// A directed graph with fixed edge costs and a fixed estimate per vertex.
struct Graph
{
    std::vector<std::string> names;
    std::vector<std::vector<std::pair<int, int>>> edges; // (to, cost), offered in this order
    std::vector<int> estimate;
    int goal = -1;
};

class GraphNode : public AStarNode
{
public:
    GraphNode(const Graph& graph, int id, GraphNode* from, int cost) : AStarNode(from), graph(graph), id(id)
    {
        ++g_liveNodes;
        setName(graph.names[id].c_str());
        c = cost;
        h = graph.estimate[id];
        f = c + h;
    }
    ~GraphNode() override { --g_liveNodes; }

    int compare(const LibObject* other, int mode) const override
    {
        if (mode != 1) return AStarNode::compare(other, mode);
        int o = static_cast<const GraphNode*>(other)->id;
        return id < o ? -1 : id > o ? 1 : 0;
    }
    void expand(AStarSearch& search) override
    {
        ++g_expands;
        for (auto [to, cost] : graph.edges[id])
            search.testNode(new GraphNode(graph, to, this, c + cost));
    }
    bool isGoal(AStarSearch&) override { return id == graph.goal; }

    const Graph& graph;
    int id;
};

std::string pathOf(const AStarNode* node)
{
    std::string path;
    for (; node; node = node->parent)
        path.insert(0, node->getName());
    return path;
}

// A four-connected grid; '#' is a wall, 'S' the start and 'G' the goal.
struct Grid
{
    std::vector<std::string> rows;
    bool open(int x, int y) const
    {
        return y >= 0 && y < (int)rows.size() && x >= 0 && x < (int)rows[y].size() && rows[y][x] != '#';
    }
    std::pair<int, int> find(char ch) const
    {
        for (int y = 0; y < (int)rows.size(); ++y)
            for (int x = 0; x < (int)rows[y].size(); ++x)
                if (rows[y][x] == ch) return {x, y};
        return {-1, -1};
    }
    // Breadth-first distances from the start, -1 where unreachable.
    std::vector<std::vector<int>> distances() const
    {
        std::vector<std::vector<int>> d(rows.size(), std::vector<int>(rows[0].size(), -1));
        auto [sx, sy] = find('S');
        std::deque<std::pair<int, int>> todo{{sx, sy}};
        d[sy][sx] = 0;
        while (!todo.empty())
        {
            auto [x, y] = todo.front();
            todo.pop_front();
            const int step[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
            for (auto& s : step)
            {
                int nx = x + s[0], ny = y + s[1];
                if (open(nx, ny) && d[ny][nx] < 0)
                {
                    d[ny][nx] = d[y][x] + 1;
                    todo.push_back({nx, ny});
                }
            }
        }
        return d;
    }
};

class GridNode : public AStarNode
{
public:
    GridNode(const Grid& grid, int x, int y, GridNode* from) : AStarNode(from), grid(grid), x(x), y(y)
    {
        ++g_liveNodes;
        auto [gx, gy] = grid.find('G');
        c = from ? from->c + 1 : 0;
        h = std::abs(gx - x) + std::abs(gy - y);
        f = c + h;
    }
    ~GridNode() override { --g_liveNodes; }

    int compare(const LibObject* other, int mode) const override
    {
        if (mode != 1) return AStarNode::compare(other, mode);
        const GridNode* o = static_cast<const GridNode*>(other);
        if (y != o->y) return y < o->y ? -1 : 1;
        return x < o->x ? -1 : x > o->x ? 1 : 0;
    }
    void expand(AStarSearch& search) override
    {
        ++g_expands;
        const int step[4][2] = {{1, 0}, {0, 1}, {-1, 0}, {0, -1}};
        for (auto& s : step)
            if (grid.open(x + s[0], y + s[1])) search.testNode(new GridNode(grid, x + s[0], y + s[1], this));
    }
    bool isGoal(AStarSearch&) override { return grid.rows[y][x] == 'G'; }

    const Grid& grid;
    int x, y;
};

class AStarTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        g_liveNodes = 0;
        g_expands = 0;
    }
    void TearDown() override { EXPECT_EQ(g_liveNodes, 0) << "nodes outlived their search"; }
};

TEST_F(AStarTest, FindsTheShortestPathOnAGrid)
{
    const Grid grid{{
        "S..#....",
        ".#.#.##.",
        ".#...#..",
        ".####.#.",
        "......#G",
    }};
    auto [gx, gy] = grid.find('G');
    int expected = grid.distances()[gy][gx];
    ASSERT_GT(expected, 0);

    auto [sx, sy] = grid.find('S');
    AStarSearch search(7);
    EXPECT_EQ(search.getParameter(), 7);
    search.addToOpen(new GridNode(grid, sx, sy, nullptr));
    AStarNode* goal = search.findGoal();
    ASSERT_NE(goal, nullptr);
    EXPECT_EQ(goal->c, expected);

    // The parent chain is a walk of single open steps from the start, one per unit of cost.
    int steps = 0;
    const GridNode* at = static_cast<const GridNode*>(goal);
    for (; at->parent; at = static_cast<const GridNode*>(at->parent), ++steps)
    {
        const GridNode* from = static_cast<const GridNode*>(at->parent);
        EXPECT_EQ(std::abs(at->x - from->x) + std::abs(at->y - from->y), 1);
        EXPECT_TRUE(grid.open(at->x, at->y));
    }
    EXPECT_EQ(steps, expected);
    EXPECT_EQ(at->x, sx);
    EXPECT_EQ(at->y, sy);
}

TEST_F(AStarTest, UnreachableGoalClosesEveryReachableNode)
{
    const Grid grid{{
        "S...#...",
        ".##.#.G.",
        "....#...",
    }};
    int reachable = 0;
    for (auto& row : grid.distances())
        for (int d : row)
            reachable += d >= 0;

    auto [sx, sy] = grid.find('S');
    AStarSearch search(0);
    search.addToOpen(new GridNode(grid, sx, sy, nullptr));
    EXPECT_EQ(search.findGoal(), nullptr);
    EXPECT_EQ(search.getClosedCount(), reachable);
    EXPECT_EQ(search.getOpenCount(), 0);
    EXPECT_EQ(g_expands, reachable);
}

TEST_F(AStarTest, StartAtTheGoalReturnsWithoutExpanding)
{
    Graph graph{{"S", "A"}, {{{1, 1}}, {}}, {0, 0}, 0};
    AStarSearch search(0);
    GraphNode* start = new GraphNode(graph, 0, nullptr, 0);
    search.addToOpen(start);
    search.addToOpen(start); // already open: not queued twice
    EXPECT_EQ(search.getOpenCount(), 1);
    EXPECT_EQ(search.findGoal(), start);
    EXPECT_EQ(g_expands, 0);
    EXPECT_EQ(search.getClosedCount(), 1);
}

// A closed node reached again with a smaller f is reopened and expanded once more; with an equal
// or larger f the newcomer is deleted. With both categories on, every offered successor leaves
// its test line and its dump.
TEST_F(AStarTest, ReopensAClosedNodeOnlyForASmallerF)
{
    ScopedCaptureLogger capture;
    capture->setCategoryCount(LOGCAT_COUNT);
    capture->defineCategory(LOGCAT_AStar, "AStar", LOG_INFO);
    capture->defineCategory(LOGCAT_AStarDetail, "AStarDetail", LOG_INFO);

    // B looks expensive (estimate 10), so A is closed at cost 4 before B finds it at cost 2.
    Graph graph{{"S", "A", "B", "G"}, {{{1, 4}, {2, 1}}, {{3, 10}, {0, 1}}, {{1, 1}}, {}}, {0, 0, 10, 0}, 3};
    {
        AStarSearch search(0);
        search.addToOpen(new GraphNode(graph, 0, nullptr, 0));
        AStarNode* goal = search.findGoal();
        ASSERT_NE(goal, nullptr);
        EXPECT_EQ(pathOf(goal), "SBAG");
        EXPECT_EQ(goal->c, 12);
        EXPECT_EQ(g_expands, 4); // A twice
    }
    EXPECT_EQ(capture->count("AStarDetail: \t\treplacing because new f (2) is less than old f (4)"), 1);
    EXPECT_EQ(capture->count("AStarDetail: \t\treplacing because new f (12) is less than old f (14)"), 1);
    EXPECT_EQ(capture->count("AStarDetail: \t\tRejecting it because we're already there"), 2); // S, twice
    EXPECT_EQ(capture->count("AStarDetail: \t\tAdding it to open"), 3);
    EXPECT_EQ(capture->count("AStarDetail: Testing new node: "), 7);
    EXPECT_EQ(capture->count("\tNode("), 7);
    EXPECT_TRUE(capture->contains("\tNode(A): c=2, h=0, f=2"));
    EXPECT_EQ(capture->count("AStar: pulling A off the open list for processing"), 2);
    EXPECT_EQ(capture->count("AStar: pulling G off the open list for processing"), 1);

    // T is closed at f 2 when Q offers it at f 2 again: refused, the first arrival stays.
    Graph equal{{"S", "T", "Q"}, {{{1, 2}, {2, 1}}, {}, {{1, 1}}}, {0, 0, 5}, -1};
    capture->clear();
    AStarSearch search(0);
    search.addToOpen(new GraphNode(equal, 0, nullptr, 0));
    EXPECT_EQ(search.findGoal(), nullptr);
    EXPECT_EQ(search.getClosedCount(), 3);
    EXPECT_EQ(capture->count("Rejecting it because we're already there"), 1);
    EXPECT_EQ(capture->count("replacing"), 0);
}

// G is open at f 10 when X, queued behind it at f 12, improves to f 2. X must move ahead of G:
// left in place, G would be popped first and returned at cost 10 instead of 3.
TEST_F(AStarTest, AnImprovedOpenNodeMovesUpInTheQueue)
{
    Graph graph{{"S", "A", "X", "G"}, {{{3, 10}, {2, 12}, {1, 1}}, {{2, 1}}, {{3, 1}}, {}}, {0, 0, 0, 0}, 3};
    AStarSearch search(0);
    search.addToOpen(new GraphNode(graph, 0, nullptr, 0));
    AStarNode* goal = search.findGoal();
    ASSERT_NE(goal, nullptr);
    EXPECT_EQ(goal->c, 3);
    EXPECT_EQ(pathOf(goal), "SAXG");
}

} // namespace

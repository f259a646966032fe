// Message maps and dispatch: per-class bindings up the class chain, the
// conversions, the diagnostics, listeners, posts to children and sends to
// the parent.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "host/fakeengine.h"
#include "lattice/keyvalues.h"
#include "plinth/commandline.h"
#include "support/guiruntime.h"
#include "tessel/messagemap.h"
#include "tessel/panel.h"
#include "trellis/keyvaluessystem.h"

namespace {

// Three test classes: Base binds "Ping" and "Pair"; Derived binds "Ping"
// again, "Count" {Int}, "Flag" {Bool}, "Bad" (Float, Int) and "Odd", one
// parameter of no type; a Far class five steps below the panel inherits
// everything.
class Base : public tessel::Panel {
public:
    // While this constructor runs, a virtual call reaches Base's GetMessageMap even if a Derived
    // is being built. Register therefore fills Base's map, and Derived's constructor fills its own
    // afterwards.
    Base(tessel::Panel* parent, const char* name) : Panel(parent, name) { Register(); }
    tessel::MessageMap* GetMessageMap() override {
        // Looked up once and kept; every instance of the class shares the one map.
        static tessel::MessageMap* map = tessel::GetOrCreateMessageMap("tessel::Base");
        return map;
    }
    void Ping() { log.push_back("Base::Ping"); }
    void Pair(const char* text, int32_t value) { log.push_back("Pair " + std::string(text) + " " + std::to_string(value)); }
    std::vector<std::string> log;

private:
    static const char* Name() { return "Base"; }
    void Register() {
        // Bindings belong to the class, not the instance, so they are added only for the first
        // object built. Without this guard each new panel would add them all again.
        static bool done = false;
        if (done) return;
        done = true;
        tessel::MessageMap* map = GetMessageMap();
        // Names the parent's map through a qualified call, which skips virtual dispatch. The link
        // is what lets a message unknown here be looked up in Panel's map.
        tessel::LinkMessageMap(map, Panel::GetMessageMap(), &Name);
        tessel::AddMessageBinding<&Base::Ping>(map, "Ping");
        // Types and keys are given in the order of the method's parameters: "text" fills the first
        // and "value" the second.
        tessel::AddMessageBinding<&Base::Pair>(map, "Pair", tessel::MessageParamType::String, "text",
                                               tessel::MessageParamType::Int, "value");
    }
};

// Records in the inherited `log` which handlers ran and with what values, so a test can compare
// whole sequences. Its map links to Base's, which links to Panel's.
class Derived : public Base {
public:
    Derived(tessel::Panel* parent, const char* name) : Base(parent, name) { Register(); }
    tessel::MessageMap* GetMessageMap() override {
        static tessel::MessageMap* map = tessel::GetOrCreateMessageMap("Derived");
        return map;
    }
    // The method's name plays no part in dispatch. This one is bound to "Ping", the message Base
    // also binds.
    void PingAgain() { log.push_back("Derived::Ping"); }
    void Count(int32_t n) { log.push_back("Count " + std::to_string(n)); }
    void Flag(bool on) { log.push_back(on ? "Flag on" : "Flag off"); }
    // Odd and Bad log only if they are called, so an empty log shows that their messages were
    // refused.
    void Odd(int32_t) { log.push_back("Odd ran"); }
    void Bad(float, int32_t) { log.push_back("Bad ran"); }
    // Keeps the bare pointer for comparing addresses; `trees` owns nothing.
    void Tree(KeyValues* message) { trees.push_back(message); }
    void Stored(KeyValues* tree) { trees.push_back(tree); }
    void OnRequestFocus(tessel::PanelHandle sub, tessel::PanelHandle) override {
        // Logs "focus 1" when the first handle is this panel's own and "focus 0" otherwise.
        log.push_back("focus " + std::to_string(sub == GetHandle()));
    }
    std::vector<KeyValues*> trees;

private:
    static const char* Name() { return "Derived"; }
    void Register() {
        static bool done = false;
        if (done) return;
        done = true;
        using T = tessel::MessageParamType;
        tessel::MessageMap* map = GetMessageMap();
        tessel::LinkMessageMap(map, Base::GetMessageMap(), &Name);
        tessel::AddMessageBinding<&Derived::PingAgain>(map, "Ping");
        tessel::AddMessageBinding<&Derived::Count>(map, "Count", T::Int, "n");
        tessel::AddMessageBinding<&Derived::Flag>(map, "Flag", T::Bool, "on");
        tessel::AddMessageBinding<&Derived::Bad>(map, "Bad", T::Float, "f", T::Int, "i");
        // The method takes an int but the binding declares no type. Registration accepts that, and
        // the refusal comes when the message is dispatched.
        tessel::AddMessageBinding<&Derived::Odd>(map, "Odd", T::None, "n");
        // A null key asks for the message itself; the next binding names a key and gets the
        // pointer stored under it.
        tessel::AddMessageBinding<&Derived::Tree>(map, "Tree", T::KeyValues, nullptr);
        tessel::AddMessageBinding<&Derived::Stored>(map, "Stored", T::KeyValues, "data");
    }
};

// A panel that records the messages it receives; "Close" keeps the message
// node itself.
class Listener : public tessel::Panel {
public:
    Listener(tessel::Panel* parent, const char* name) : Panel(parent, name) {
        static bool done = false;
        if (done) return;
        done = true;
        // Resolves to Listener's own map, since its constructor is the one running.
        tessel::MessageMap* map = GetMessageMap();
        tessel::LinkMessageMap(map, Panel::GetMessageMap(), &Name);
        tessel::AddMessageBinding<&Listener::Close>(map, "Close", tessel::MessageParamType::KeyValues, nullptr);
    }
    tessel::MessageMap* GetMessageMap() override {
        static tessel::MessageMap* map = tessel::GetOrCreateMessageMap("Listener");
        return map;
    }
    void Close(KeyValues* message) {
        received.push_back(message);
        // The sender is read while the message is being handled. The pointer kept above is only
        // for comparing addresses afterwards.
        senders.push_back(message->GetPtr("panel"));
    }
    static const char* Name() { return "Listener"; }
    std::vector<KeyValues*> received;
    std::vector<void*> senders;
};

// Gives each test a fresh engine and runtime. The message maps are static and outlive both, so
// bindings made in one test are still there in the next.
class MessageTest : public ::testing::Test {
protected:
    // Dispatches at once, without the post queue, and with 0 as the sending panel. OnMessage does
    // not free the message, so it is destroyed here.
    void Send(tessel::Panel& panel, KeyValues* message) {
        panel.OnMessage(message, 0);
        message->Destroy();
    }
    std::vector<std::string> Prints() const { return m_engine.toolkit.Prints(); }

    host::FakeEngine m_engine;
    qmtest::GuiRuntime m_gui{m_engine};
};

TEST_F(MessageTest, MapsAreFoundByNameWithoutTheNamespaceOrCase) {
    // The prefix "tessel::" and letter case are ignored, so all the spellings below give the same
    // pointer. The rest of the name must match in full: one extra "s" makes another map.
    tessel::MessageMap* label = tessel::GetOrCreateMessageMap("tessel::SampleWidget");
    EXPECT_EQ(tessel::GetOrCreateMessageMap("SampleWidget"), label);
    EXPECT_EQ(tessel::GetOrCreateMessageMap("samplewidget"), label);
    EXPECT_EQ(tessel::GetOrCreateMessageMap("TESSEL::SAMPLEWIDGET"), label);
    EXPECT_NE(tessel::GetOrCreateMessageMap("SampleWidgets"), label);
    // A map that was only looked up has no bindings, no base and no processing done; those come
    // from linking, binding and dispatch.
    EXPECT_TRUE(label->entries.IsEmpty());
    EXPECT_FALSE(label->processed);
    EXPECT_EQ(label->baseMap, nullptr);
    // Key binding maps are found by the same name rules but are separate objects.
    tessel::KeyBindingMap* keys = tessel::GetOrCreateKeyBindingMap("tessel::SampleWidget");
    EXPECT_EQ(tessel::GetOrCreateKeyBindingMap("SAMPLEWIDGET"), keys);
    EXPECT_EQ(keys->pfnClassName, nullptr);
}

TEST_F(MessageTest, TheMostDerivedBindingRunsAndBasesStillAnswerTheRest) {
    Derived panel(nullptr, "derived");
    EXPECT_STREQ(panel.GetClassName(), "Derived");
    Send(panel, new KeyValues("Ping"));
    KeyValues* pair = new KeyValues("Pair", "text", "hi");
    pair->SetInt("value", 7);
    Send(panel, pair);
    // Only the derived "Ping" runs; Base's is not called after it. "Pair" has no binding in
    // Derived and is found one step up the chain.
    const std::vector<std::string> expected = {"Derived::Ping", "Pair hi 7"};
    EXPECT_EQ(panel.log, expected);
    // A second instance adds no bindings.
    const int32_t count = panel.GetMessageMap()->entries.Count();
    Derived second(nullptr, "second");
    EXPECT_EQ(second.GetMessageMap()->entries.Count(), count);
    // Ping, Count, Flag, Bad, Odd, Tree and Stored. Base's two bindings are in its own map and are
    // not counted.
    EXPECT_EQ(count, 7);
}

TEST_F(MessageTest, ParametersConvertAndMissingKeysGiveDefaults) {
    Derived panel(nullptr, "derived");
    Send(panel, new KeyValues("Count", "n", 42));
    Send(panel, new KeyValues("Count"));
    Send(panel, new KeyValues("Count", "n", "17"));  // text converts
    // With both keys missing the text is empty and the number 0, hence the two spaces in "Pair
    // 0".
    Send(panel, new KeyValues("Pair"));
    // Bool reads the key as an integer: non-zero is true.
    Send(panel, new KeyValues("Flag", "on", 1));
    Send(panel, new KeyValues("Flag", "on", -5));
    Send(panel, new KeyValues("Flag", "on", "0"));
    Send(panel, new KeyValues("Flag"));
    const std::vector<std::string> expected = {"Count 42", "Count 0", "Count 17", "Pair  0",
                                               "Flag on",  "Flag on", "Flag off", "Flag off"};
    EXPECT_EQ(panel.log, expected);
    // A missing key is not an error, so no diagnostic is printed.
    EXPECT_TRUE(Prints().empty());

    // KeyValues without a key is the message; with a key, the stored tree.
    KeyValues* tree = new KeyValues("payload");
    KeyValues* message = new KeyValues("Tree");
    // Called directly rather than through Send, so the message still exists when its address is
    // compared.
    panel.OnMessage(message, 0);
    KeyValues* stored = new KeyValues("Stored");
    stored->SetPtr("data", tree);
    panel.OnMessage(stored, 0);
    KeyValues* missing = new KeyValues("Stored");
    panel.OnMessage(missing, 0);
    ASSERT_EQ(panel.trees.size(), 3u);
    EXPECT_EQ(panel.trees[0], message);
    EXPECT_EQ(panel.trees[1], tree);
    // A missing key gives a null pointer, not the message.
    EXPECT_EQ(panel.trees[2], nullptr);
    message->Destroy();
    stored->Destroy();
    missing->Destroy();
    // Destroyed by itself: SetPtr stores only the address, so freeing `stored` left the tree
    // alone.
    tree->Destroy();
}

TEST_F(MessageTest, RefusedTypesPrintAndRunNothing) {
    Derived panel(nullptr, "derived");
    // The messages are made with the table and Send destroys each one, so a case can run only
    // once.
    const struct {
        KeyValues* message;
        const char* print;
    } cases[] = {
        {new KeyValues("Bad", "f", 1, "i", 2),
         "Message 'Bad', sent to 'derived', has invalid parameter types\n"},
        {new KeyValues("Odd", "n", 3), "Message 'Odd', sent to 'derived', has an invalid parameter type\n"},
        {new KeyValues("Odd"), "Message 'Odd', sent to 'derived', has an invalid parameter type\n"},
    };
    for (const auto& c : cases) {
        const size_t before = Prints().size();
        Send(panel, c.message);
        // Exactly one line for each refusal. The wording differs between one parameter and two,
        // and the last case shows that "Odd" is refused even without its key.
        ASSERT_EQ(Prints().size(), before + 1) << c.print;
        EXPECT_EQ(Prints().back(), c.print);
    }
    EXPECT_TRUE(panel.log.empty());
}

TEST_F(MessageTest, TheStaticMapAnswersRequestFocus) {
    Derived panel(nullptr, "derived");
    // The message gives only a direction, yet the handler receives the panel's own handle as its
    // first argument, so the log reads "focus 1".
    Send(panel, new KeyValues("RequestFocus", "direction", 1));
    const std::vector<std::string> expected = {"focus 1"};
    EXPECT_EQ(panel.log, expected);
    // Dispatch marks a map as processed; one that has only been looked up is not.
    EXPECT_TRUE(tessel::Panel::PanelStaticMessageMap()->processed);
}

TEST_F(MessageTest, UnboundMessagesPrintOnlyWithTheSwitch) {
    ICommandLine* commandLine = CommandLine_Plinth();
    // The command line is shared by the whole process, so it is saved here and put back at the
    // end.
    const std::string saved = commandLine->GetCommandLine();
    const size_t before = Prints().size();
    tessel::Panel panel(nullptr, "%s%n");  // a name is only ever an argument

    commandLine->SetCommandLine("qmhost");
    // The switch is read once and remembered, so a new command line counts only after this reset.
    tessel::ResetMessageTraceSwitchForTests();
    Send(panel, new KeyValues("Nobody"));
    EXPECT_EQ(Prints().size(), before);

    commandLine->SetCommandLine("qmhost -tesselmessages");
    tessel::ResetMessageTraceSwitchForTests();
    Send(panel, new KeyValues("Nobody"));
    ASSERT_EQ(Prints().size(), before + 1);
    EXPECT_EQ(Prints().back(), "Message 'Nobody' not handled by panel '%s%n'\n");
    // Asked once: a later change of the command line does not count.
    commandLine->SetCommandLine("qmhost");
    Send(panel, new KeyValues("Nobody"));
    // One line from the send before and one from this one: the remembered answer still holds
    // although the switch is gone.
    EXPECT_EQ(Prints().size(), before + 2);

    commandLine->SetCommandLine(saved.c_str());
    // Clears the remembered answer too, so later tests read the restored command line.
    tessel::ResetMessageTraceSwitchForTests();
}

TEST_F(MessageTest, CommandReachesTheSecondListenerAsACopyAndTheFirstAsTheMessage) {
    tessel::Panel sender(nullptr, "sender");
    Listener first(nullptr, "first");
    Listener second(nullptr, "second");
    sender.AddListener(&first);
    sender.AddListener(&second);
    sender.AddListener(&first);  // no duplicates
    // Three calls but two listeners: the repeated one is ignored and keeps its first place.
    ASSERT_EQ(sender.GetListeners().Count(), 2);

    KeyValues* command = new KeyValues("Command", "command", "Close");
    sender.OnMessage(command, 0);
    // Destroyed before delivery, so the posts to the listeners cannot depend on this node.
    command->Destroy();
    m_engine.toolkit.DeliverDuePosts();
    // The listeners bind "Close", not "Command", so what reaches them is a message named by the
    // value of the "command" key.
    ASSERT_EQ(first.received.size(), 1u);
    ASSERT_EQ(second.received.size(), 1u);
    EXPECT_EQ(first.senders[0], &sender);
    EXPECT_EQ(second.senders[0], &sender);

    // The same through NotifyListeners with a message of our own.
    KeyValues* close = new KeyValues("Close");
    // Takes over the message: the test never destroys it. The first listener gets this very node
    // and the second a copy, and both carry the sender under "panel".
    sender.NotifyListeners(close);
    m_engine.toolkit.DeliverDuePosts();
    ASSERT_EQ(first.received.size(), 2u);
    ASSERT_EQ(second.received.size(), 2u);
    EXPECT_EQ(first.received[1], close);
    EXPECT_NE(second.received[1], close);
    EXPECT_EQ(second.senders[1], &sender);

    // Removed and dead listeners get nothing; a message nobody gets is freed.
    sender.RemoveListener(&first);
    sender.RemoveListener(&second);
    EXPECT_EQ(sender.GetListeners().Count(), 0);
    // Counted before the message is made, so an equal count afterwards means the message was freed
    // and not leaked.
    const int32_t nodes = KeyValuesSystem()->LiveNodeCount();
    sender.NotifyListeners(new KeyValues("Close"));
    EXPECT_EQ(KeyValuesSystem()->LiveNodeCount(), nodes);
    {
        // Destroyed at the end of this block while still on the sender's list. The next
        // notification must skip it, free the message and queue nothing.
        Listener gone(nullptr, "gone");
        sender.AddListener(&gone);
    }
    sender.NotifyListeners(new KeyValues("Close"));
    EXPECT_EQ(KeyValuesSystem()->LiveNodeCount(), nodes);
    EXPECT_EQ(m_engine.toolkit.PendingPosts(), 0);
}

TEST_F(MessageTest, PostsToChildrenByNameAndSendsToTheParent) {
    Derived parent(nullptr, "parent");
    auto* child = new Derived(&parent, "Child");
    const int32_t nodes = KeyValuesSystem()->LiveNodeCount();
    // No child has this name, so the message is freed at once and the node count does not change.
    parent.PostToChild("nobody", new KeyValues("Ping"));
    EXPECT_EQ(KeyValuesSystem()->LiveNodeCount(), nodes);
    // Child names match in any letter case. This is a post, so it arrives only with the delivery
    // below.
    parent.PostToChild("CHILD", new KeyValues("Ping"));
    m_engine.toolkit.DeliverDuePosts();
    EXPECT_EQ(child->log, std::vector<std::string>{"Derived::Ping"});

    // Runs the parent's handler during the call, with no delivery needed, and frees the message
    // afterwards, as the node count shows.
    child->SendToParent(new KeyValues("Count", "n", 3));
    EXPECT_EQ(parent.log, std::vector<std::string>{"Count 3"});
    EXPECT_EQ(KeyValuesSystem()->LiveNodeCount(), nodes);
}

TEST_F(MessageTest, QueryChildValuesAsksTheNamedChild) {
    tessel::Panel parent(nullptr, "parent");
    new tessel::Panel(&parent, "child");
    KeyValues* query = new KeyValues("Query");
    // With no child of that name the result is false, and the query stays the caller's to destroy.
    EXPECT_FALSE(parent.QueryChildValues("missing", query));
    query->Destroy();
}

}  // namespace

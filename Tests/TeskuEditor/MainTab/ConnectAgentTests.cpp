// The Connect-an-agent dialog: what each of the seven agent applications shows, choosing one by
// id, Copy with and without automation, and a token that a shell could misread.
#include "MainPanelTest.h"

#include "HAL/PlatformApplicationMisc.h"
#include "Server/TeskuMcpServer.h"
#include "UI/Windows/STeskuConnectAgent.h"
#include "Widgets/Input/SComboBox.h"
#include "Widgets/Input/SEditableTextBox.h"

namespace
{
	// Letters, digits and an underscore alone, so it needs no quoting in a command line. The last
	// test passes its own token with quotes instead.
	const TCHAR* const ConnectToken = TEXT("tok_0123456789abcdefABCDEF");

	// Builds the dialog straight into a window of its own, so these tests need neither the main
	// panel nor a running server. What the dialog shows depends on the port and token given to it.
	class FConnectAgentTest : public FMainPanelTest
	{
	protected:
		void TearDown() override
		{
			// LastCopied is static and the automation flag is global, so both outlive the dialog.
			// Clearing them here covers a test that stopped at a failed ASSERT before it could do
			// so itself.
			STeskuConnectAgent::LastCopied.Reset();
			GIsAutomationTesting = false;
			FMainPanelTest::TearDown();
		}

		TSharedRef<STeskuConnectAgent> MakeDialog(const FString& Token = ConnectToken)
		{
			TSharedPtr<STeskuConnectAgent> Dialog;
			// Port 9890 must match the port the tests pass to AgentClients, because they compare
			// the dialog's texts with that list word for word.
			DialogWindow = SNew(SWindow).ClientSize(FVector2D(720.0, 360.0))[SAssignNew(Dialog, STeskuConnectAgent).Port(9890).Token(Token)];
			FSlateApplication::Get().ArrangeWindow(DialogWindow.ToSharedRef());
			return Dialog.ToSharedRef();
		}

		// Callers depend on the order of the result: index 0 is the instructions or the note that
		// replaces them, index 1 is the footnote. A text block added above either of them shifts
		// both.
		static TArray<FString> Texts(const TSharedRef<STeskuConnectAgent>& Dialog)
		{
			TArray<FString> Out;
			for (const TSharedRef<SWidget>& Text : FSlateTesting::FindAllByType(Dialog, TEXT("STextBlock"))) { Out.Add(TextOf(Text)); }
			return Out;
		}

		// Kept by the fixture because MakeDialog returns just the dialog, and a Slate child does
		// not keep its parent window alive.
		TSharedPtr<SWindow> DialogWindow;
	};
}

TEST_F(FConnectAgentTest, EachApplicationShowsItsTextsFootnoteAndCopyState)
{
	const TSharedRef<STeskuConnectAgent> Dialog = MakeDialog();
	const TArray<FTeskuMcpServer::FAgentClient> Clients = FTeskuMcpServer::AgentClients(9890, ConnectToken);
	ASSERT_EQ(Clients.Num(), 7);
	EXPECT_EQ(Utf8(Dialog->Current().Id), "claude_code") << "the first application is on show";
	const FString PathNote = TEXT("The token is per project and never leaves this machine (Saved/Tesku/mcp_token.txt).");
	// bNoteAsText means the client's Note replaces both the instructions and the configuration. A
	// null Footnote means the default PathNote is expected, not an empty line.
	struct FRow { const char* Id; bool bNoteAsText; const TCHAR* Footnote; bool bCopy; };
	const FRow Rows[] = {
		{"claude_code", false, nullptr, true},
		{"claude_desktop", false, TEXT("Needs Node.js (for npx). The token is per project and never leaves this machine."), true},
		{"cursor", false, nullptr, true},
		{"vscode", false, nullptr, true},
		{"codex", false, nullptr, true},
		{"gemini", false, nullptr, true},
		{"chatgpt", true, nullptr, false},
	};
	for (int32 Index = 0; Index < (int32)UE_ARRAY_COUNT(Rows); ++Index)
	{
		const FRow& Row = Rows[Index];
		ASSERT_TRUE(Dialog->SelectClient(FString(UTF8_TO_TCHAR(Row.Id)))) << Row.Id;
		// Rows and Clients are paired by index, so the rows must stay in the order of
		// AgentClients. The ASSERT on seven clients above keeps the index in range.
		const FTeskuMcpServer::FAgentClient& Client = Clients[Index];
		EXPECT_EQ(Utf8(Client.Id), Row.Id) << "picker order";
		const TArray<FString> Shown = Texts(Dialog);
		EXPECT_EQ(Shown[0], Row.bNoteAsText ? Client.Note : Client.Instructions) << Row.Id;
		EXPECT_EQ(Dialog->GetConfigText().ToString(), Row.bNoteAsText ? Client.Note : Client.Config) << Row.Id;
		EXPECT_EQ(Shown[1], Row.Footnote ? FString(Row.Footnote) : PathNote) << Row.Id;
		EXPECT_TRUE(Shown.Contains(Client.Name)) << Row.Id << ": the picker's closed text";
		const TSharedPtr<SWidget> Copy = TeskuUi::FindTagged(Dialog, TEXT("Agent.Copy"));
		EXPECT_EQ(Copy->IsEnabled(), Row.bCopy) << Row.Id;
		// The token is searched for as one unbroken string, so a configuration that shortened,
		// masked or escaped it would fail.
		if (Row.bCopy) { EXPECT_NE(Client.Config.Find(ConnectToken), INDEX_NONE) << Row.Id << ": the whole token"; }
	}
}

TEST_F(FConnectAgentTest, SelectClientTakesIdsInAnyCaseOnlyAndThePickerFollows)
{
	const TSharedRef<STeskuConnectAgent> Dialog = MakeDialog();
	EXPECT_TRUE(Dialog->SelectClient(TEXT("CODEX")));
	EXPECT_EQ(Utf8(Dialog->Current().Id), "codex");
	const TSharedPtr<SWidget> Picker = TeskuUi::FindTagged(Dialog, TEXT("Agent.Client"));
	ASSERT_TRUE(Picker.IsValid());
	const TSharedPtr<FString> Item = StaticCastSharedPtr<SComboBox<TSharedPtr<FString>>>(Picker)->GetSelectedItem();
	ASSERT_TRUE(Item.IsValid());
	EXPECT_EQ(Utf8(*Item), "Codex CLI");
	// The picker's display name, an unknown id and an empty string are all refused, and a refusal
	// must leave the earlier choice in place.
	for (const TCHAR* Refused : {TEXT("Codex CLI"), TEXT("windsurf"), TEXT("")})
	{
		EXPECT_FALSE(Dialog->SelectClient(Refused)) << Utf8(Refused);
		EXPECT_EQ(Utf8(Dialog->Current().Id), "codex") << Utf8(Refused);
	}

	// The picker's own choice moves the dialog too; no choice keeps it.
	const TSharedRef<SComboBox<TSharedPtr<FString>>> Combo = StaticCastSharedRef<SComboBox<TSharedPtr<FString>>>(Picker.ToSharedRef());
	Combo->ClearSelection();
	EXPECT_EQ(Utf8(Dialog->Current().Id), "codex");
	// The other direction: a choice made in code has to reach the picker, even after its selection
	// was cleared.
	ASSERT_TRUE(Dialog->SelectClient(TEXT("gemini")));
	EXPECT_EQ(Utf8(*Combo->GetSelectedItem()), "Gemini CLI");
}

TEST_F(FConnectAgentTest, CopyPutsExactlyTheConfigurationOnTheClipboardAndRunsNothing)
{
	const TSharedRef<STeskuConnectAgent> Dialog = MakeDialog();
	RecordCommands();
	Dialog->SelectClient(TEXT("cursor"));
	// A known marker, so the check below can tell an untouched clipboard from one that was
	// written.
	FPlatformApplicationMisc::ClipboardCopy(TEXT("before"));
	// Under automation the handler still records the text in LastCopied but does not write the
	// clipboard.
	GIsAutomationTesting = true;
	ASSERT_TRUE(FSlateTesting::Click(TeskuUi::FindTagged(Dialog, TEXT("Agent.Copy")).ToSharedRef())) << Utf8(FSlateTesting::GetLastRefusal());
	FString Clipboard;
	FPlatformApplicationMisc::ClipboardPaste(Clipboard);
	EXPECT_EQ(Utf8(Clipboard), "before") << "the clipboard is left alone under automation";
	EXPECT_EQ(STeskuConnectAgent::LastCopied, Dialog->Current().Config);
	GIsAutomationTesting = false;

	Dialog->SelectClient(TEXT("claude_code"));
	ASSERT_TRUE(FSlateTesting::Click(TeskuUi::FindTagged(Dialog, TEXT("Agent.Copy")).ToSharedRef()));
	FPlatformApplicationMisc::ClipboardPaste(Clipboard);
	EXPECT_EQ(Clipboard, Dialog->Current().Config);
	EXPECT_EQ(STeskuConnectAgent::LastCopied, Clipboard);

	// ChatGPT has nothing to copy: the button is off and its handler changes nothing.
	Dialog->SelectClient(TEXT("chatgpt"));
	// Called directly because the button is disabled for this client. LastCopied must still hold
	// the claude_code configuration from the click above.
	Dialog->OnCopy();
	EXPECT_EQ(STeskuConnectAgent::LastCopied, Clipboard);
	EXPECT_TRUE(Ran.IsEmpty()) << Utf8(FString::Join(Ran, TEXT(", ")));
}

TEST_F(FConnectAgentTest, ATokenAShellCouldMisreadGivesTheCommandLinesNothingToCopy)
{
	// The quote would close a quoted argument, and a shell would then read the rest as commands of
	// its own.
	const FString Token = TEXT("tok\"; rm -rf ~; echo \"");
	ASSERT_FALSE(FTeskuMcpServer::IsPasteSafeToken(Token));
	const TSharedRef<STeskuConnectAgent> Dialog = MakeDialog(Token);
	// Looked up once, before the loop: the same button must change its enabled state as the
	// selection moves.
	const TSharedPtr<SWidget> Copy = TeskuUi::FindTagged(Dialog, TEXT("Agent.Copy"));
	for (const FTeskuMcpServer::FAgentClient& Client : FTeskuMcpServer::AgentClients(9890, Token))
	{
		if (Client.Id != TEXT("claude_code") && Client.Id != TEXT("claude_desktop")) { continue; }
		ASSERT_TRUE(Dialog->SelectClient(Client.Id));
		EXPECT_FALSE(Copy->IsEnabled()) << Utf8(Client.Id);
		EXPECT_FALSE(Client.Note.IsEmpty()) << Utf8(Client.Id);
		EXPECT_EQ(Dialog->GetConfigText().ToString(), Client.Note) << Utf8(Client.Id);
		EXPECT_EQ(Texts(Dialog)[0], Client.Note) << Utf8(Client.Id) << ": the note stands in for the instructions";
		// The note may explain the problem but must not repeat the token, since this text stands
		// where a user expects something to paste.
		EXPECT_EQ(Dialog->GetConfigText().ToString().Find(Token), INDEX_NONE) << Utf8(Client.Id);
	}
}

/*
 * Shows the connection text for one agent application at a time and copies it to the clipboard.
 * Construct fetches the records for the given port and token, and Selected says which of them is
 * on show. The texts and the Copy button's enabled state are bound to methods that read Current,
 * so changing Selected is enough to update the window. The choice changes through the picker or
 * through SelectClient, which also moves the picker.
 */
#include "UI/Windows/STeskuConnectAgent.h"

#include "CoreGlobals.h"
#include "HAL/PlatformApplicationMisc.h"
#include "UI/Kit/TeskuUiTags.h"
#include "Widgets/Input/SButton.h"
#include "Widgets/Input/SComboBox.h"
#include "Widgets/Input/SMultiLineEditableTextBox.h"
#include "Widgets/Layout/SSpacer.h"
#include "Widgets/SBoxPanel.h"
#include "Widgets/Text/STextBlock.h"

#define LOCTEXT_NAMESPACE "STeskuConnectAgent"

// Static, so the instances share it and a later copy from another window replaces it.
FString STeskuConnectAgent::LastCopied;

const TArray<FString>& STeskuConnectAgent::UiInputs()
{
	// These ids have to match the ones given to TeskuUi::Tag in Construct.
	static const TArray<FString> Inputs = TeskuUi::MakeInputs({TEXT("Agent.Client"), TEXT("Agent.Text"), TEXT("Agent.Copy")});
	return Inputs;
}

void STeskuConnectAgent::Construct(const FArguments& InArgs)
{
	// The records come before the widgets because the picker takes its first item from them and
	// the bound texts reach them through Current.
	Clients = FTeskuMcpServer::AgentClients(InArgs._Port, InArgs._Token);
	// Both arrays keep the same order, so one index serves a record and its name.
	for (const FTeskuMcpServer::FAgentClient& Client : Clients) { ClientNames.Add(MakeShared<FString>(Client.Name)); }

	ChildSlot
	[
		SNew(SVerticalBox)
		+ SVerticalBox::Slot().AutoHeight().Padding(8.0f, 8.0f, 8.0f, 4.0f)
		[
			SNew(STextBlock).AutoWrapText(true).Text(this, &STeskuConnectAgent::InstructionsText)
		]
		+ SVerticalBox::Slot().FillHeight(1.0f).Padding(8.0f, 4.0f, 8.0f, 4.0f)
		[
			TeskuUi::Tag(SNew(SMultiLineEditableTextBox).IsReadOnly(true).AutoWrapText(true).Text(this, &STeskuConnectAgent::GetConfigText), TEXT("Agent.Text"))
		]
		+ SVerticalBox::Slot().AutoHeight().Padding(8.0f, 0.0f, 8.0f, 4.0f)
		[
			SNew(STextBlock).AutoWrapText(true).ColorAndOpacity(FSlateColor::UseSubduedForeground()).Text(this, &STeskuConnectAgent::FootnoteText)
		]
		+ SVerticalBox::Slot().AutoHeight().Padding(8.0f)
		[
			SNew(SHorizontalBox)
			+ SHorizontalBox::Slot().AutoWidth().VAlign(VAlign_Center)[SNew(STextBlock).Text(LOCTEXT("For", "Agent app"))]
			+ SHorizontalBox::Slot().AutoWidth().VAlign(VAlign_Center).Padding(6.0f, 0.0f, 6.0f, 0.0f)
			[
				TeskuUi::Tag(SAssignNew(ClientCombo, SComboBox<TSharedPtr<FString>>)
					.OptionsSource(&ClientNames)
					.InitiallySelectedItem(ClientNames.IsEmpty() ? TSharedPtr<FString>() : ClientNames[0])
					.OnGenerateWidget_Lambda([](TSharedPtr<FString> Option) -> TSharedRef<SWidget>
					{
						return SNew(STextBlock).Text(FText::FromString(Option.IsValid() ? *Option : FString()));
					})
					.OnSelectionChanged(this, &STeskuConnectAgent::OnClientChosen)
					[
						SNew(STextBlock).Text(this, &STeskuConnectAgent::CurrentName)
					], TEXT("Agent.Client"))
			]
			+ SHorizontalBox::Slot().FillWidth(1.0f)[SNew(SSpacer)]
			+ SHorizontalBox::Slot().AutoWidth()
			[
				TeskuUi::Tag(SNew(SButton)
					.Text(LOCTEXT("Copy", "Copy"))
					.ToolTipText(LOCTEXT("CopyTip", "Copy the command or config above"))
					.IsEnabled(this, &STeskuConnectAgent::CanCopy)
					.OnClicked(this, &STeskuConnectAgent::OnCopy), TEXT("Agent.Copy"))
			]
		]
	];
}

const FTeskuMcpServer::FAgentClient& STeskuConnectAgent::Current() const
{
	// Selected starts at 0, so the record list must hold at least one entry before any bound text
	// is read.
	check(Clients.IsValidIndex(Selected));
	return Clients[Selected];
}

bool STeskuConnectAgent::SelectClient(const FString& Id)
{
	const int32 Index = Clients.IndexOfByPredicate([&Id](const FTeskuMcpServer::FAgentClient& Client) { return Client.Id.Equals(Id, ESearchCase::IgnoreCase); });
	if (Index == INDEX_NONE) { return false; }
	// Selected is set first, so the choice holds even without a picker. If moving the picker calls
	// OnClientChosen, that finds the same index again.
	Selected = Index;
	if (ClientCombo.IsValid()) { ClientCombo->SetSelectedItem(ClientNames[Index]); }
	return true;
}

FText STeskuConnectAgent::GetConfigText() const
{
	const FTeskuMcpServer::FAgentClient& Client = Current();
	// A note shown here in place of a configuration is for reading: CanCopy and OnCopy test Config
	// alone.
	return FText::FromString(Client.Config.IsEmpty() ? Client.Note : Client.Config);
}

FReply STeskuConnectAgent::OnCopy()
{
	const FString& Config = Current().Config;
	// CanCopy disables the button in this case, but a direct call can still arrive; it leaves
	// LastCopied as it was.
	if (Config.IsEmpty()) { return FReply::Handled(); }
	LastCopied = Config;
	// Automated tests read LastCopied, and the clipboard of the machine they run on is left alone.
	if (!GIsAutomationTesting) { FPlatformApplicationMisc::ClipboardCopy(*LastCopied); }
	return FReply::Handled();
}

// FootnoteText tests the same field, so a note that stands in for the instructions is not repeated
// below.
FText STeskuConnectAgent::InstructionsText() const
{
	const FTeskuMcpServer::FAgentClient& Client = Current();
	return FText::FromString(Client.Instructions.IsEmpty() ? Client.Note : Client.Instructions);
}

FText STeskuConnectAgent::FootnoteText() const
{
	// A record without instructions already shows its note above.
	const FTeskuMcpServer::FAgentClient& Client = Current();
	const FString Note = Client.Instructions.IsEmpty() ? FString() : Client.Note;
	if (!Note.IsEmpty()) { return FText::FromString(Note + TEXT(" The token is per project and never leaves this machine.")); }
	return FText::FromString(TEXT("The token is per project and never leaves this machine (Saved/Tesku/mcp_token.txt)."));
}

FText STeskuConnectAgent::CurrentName() const
{
	return FText::FromString(Current().Name);
}

bool STeskuConnectAgent::CanCopy() const
{
	return !Current().Config.IsEmpty();
}

void STeskuConnectAgent::OnClientChosen(TSharedPtr<FString> Option, ESelectInfo::Type)
{
	// The shared pointers are compared, not the strings, so two records with equal names stay
	// distinct. A null option, as from a cleared selection, matches no name and keeps the current
	// record.
	const int32 Index = ClientNames.IndexOfByPredicate([&Option](const TSharedPtr<FString>& Name) { return Name == Option; });
	if (Index != INDEX_NONE) { Selected = Index; }
}

#undef LOCTEXT_NAMESPACE

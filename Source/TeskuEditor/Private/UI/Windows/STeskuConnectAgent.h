// STeskuConnectAgent: the "Connect an agent" window's content: pick an agent application, read
// where its text goes and copy the command or configuration that reaches the local MCP endpoint
// with the project's token. It runs no command; nothing in it runs a command.
#pragma once

#include "CoreMinimal.h"
#include "Server/TeskuMcpServer.h"
#include "UI/Kit/TeskuUiTables.h"
#include "Widgets/DeclarativeSyntaxSupport.h"
#include "Widgets/SCompoundWidget.h"

template <typename OptionType>
class SComboBox;

class TESKUEDITOR_API STeskuConnectAgent : public SCompoundWidget
{
public:
	SLATE_BEGIN_ARGS(STeskuConnectAgent) : _Port(0) {}
		SLATE_ARGUMENT(int32, Port)
		SLATE_ARGUMENT(FString, Token)
	SLATE_END_ARGS()

	void Construct(const FArguments& InArgs);

	/** The ids of the window's controls; none of them runs a command. */
	static const TArray<FString>& UiInputs();

	/** The record on show. */
	const FTeskuMcpServer::FAgentClient& Current() const;
	/** Shows the record of that id (case ignored) and moves the picker to it; false, keeping the
	 *  choice, when no record has the id. Display names are not ids. */
	bool SelectClient(const FString& Id);
	/** The configuration on show: the record's text, or its note when it has none. */
	FText GetConfigText() const;
	FReply OnCopy();

	/** The text of the last Copy that had something to copy, also when the clipboard was skipped. */
	static FString LastCopied;

private:
	FText InstructionsText() const;
	FText FootnoteText() const;
	FText CurrentName() const;
	bool CanCopy() const;
	void OnClientChosen(TSharedPtr<FString> Option, ESelectInfo::Type SelectInfo);

	TArray<FTeskuMcpServer::FAgentClient> Clients;
	TArray<TSharedPtr<FString>> ClientNames;
	int32 Selected = 0;
	TSharedPtr<SComboBox<TSharedPtr<FString>>> ClientCombo;
};

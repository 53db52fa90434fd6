// list_history and list_style_presets: the generation history and the Style menu for agents.
#include "TeskuEditorCommands.h"

#include "Commands/TeskuCommandBuilder.h"
#include "Commands/TeskuCommandRegistry.h"
#include "Commands/TeskuParams.h"
#include "Commands/TeskuSchema.h"
#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"
#include "History/TeskuHistory.h"
#include "History/TeskuStylePresets.h"

namespace Tesku::Private::HistoryTools
{
	// Keeps the order of the prompts as the history gives them.
	TArray<TSharedPtr<FJsonValue>> PromptValues(const TArray<FString>& Prompts)
	{
		TArray<TSharedPtr<FJsonValue>> Values;
		for (const FString& Prompt : Prompts) { Values.Add(MakeShared<FJsonValueString>(Prompt)); }
		return Values;
	}

	// Answers from the history as it stands and changes nothing in it. "total" counts every entry
	// of the wanted kind, not just the returned ones: with 35 matches and a limit of 20 the reply
	// holds 20 entries and a total of 35.
	FTeskuCommandResult ListHistory(const TSharedPtr<FJsonObject>& Params)
	{
		const FString Kind = FTeskuParams::Str(Params, TEXT("kind"), FString());
		const int32 Limit = FTeskuParams::Int(Params, TEXT("limit"), 20);
		FTeskuHistory& History = FTeskuHistory::Get();
		TArray<TSharedPtr<FJsonValue>> Entries;
		int32 Total = 0;
		for (const FTeskuHistoryEntry& Entry : History.Entries())
		{
			// An empty kind lets every entry through; otherwise letter case is ignored.
			if (!Kind.IsEmpty() && !Entry.Kind.Equals(Kind, ESearchCase::IgnoreCase)) { continue; }
			++Total;
			// The loop goes on after the limit is reached, because the total still has to be
			// counted. RecordFinished inserts at the front, so the entries that fit are the
			// newest.
			if (Entries.Num() < Limit) { Entries.Add(MakeShared<FJsonValueObject>(Entry.ToJson())); }
		}
		const TSharedPtr<FJsonObject> Reply = MakeShared<FJsonObject>();
		Reply->SetArrayField(TEXT("entries"), Entries);
		Reply->SetNumberField(TEXT("total"), Total);
		// The prompts field is left out entirely unless asked for, rather than sent empty.
		if (FTeskuParams::Bool(Params, TEXT("prompts"), false))
		{
			const TSharedPtr<FJsonObject> Prompts = MakeShared<FJsonObject>();
			// These literal keys pick the prompt lists. RecordStart files prompts under the key
			// HistoryPromptKey gives, so a key renamed there has to be renamed here too.
			Prompts->SetArrayField(TEXT("create"), PromptValues(History.Prompts(TEXT("create"))));
			Prompts->SetArrayField(TEXT("retexture"), PromptValues(History.Prompts(TEXT("retexture"))));
			Reply->SetObjectField(TEXT("prompts"), Prompts);
		}
		return MakeValue(Reply);
	}

	FTeskuCommandResult ListStylePresets(const TSharedPtr<FJsonObject>& Params)
	{
		TArray<TSharedPtr<FJsonValue>> Presets;
		const TArray<FTeskuStylePreset> All = StylePresets();
		for (int32 Index = 0; Index < All.Num(); ++Index)
		{
			const TSharedPtr<FJsonObject> Preset = MakeShared<FJsonObject>();
			Preset->SetStringField(TEXT("name"), All[Index].Name);
			Preset->SetStringField(TEXT("text"), All[Index].Text);
			// The origin is told by position alone: indexes 0 to 7 are built in, 8 and up come
			// from the project. This holds only while StylePresets puts the built-in ones first
			// and their number equals TeskuBuiltInStylePresetCount.
			Preset->SetStringField(TEXT("from"), Index < TeskuBuiltInStylePresetCount ? TEXT("tesku") : TEXT("project"));
			Presets.Add(MakeShared<FJsonValueObject>(Preset));
		}
		const TSharedPtr<FJsonObject> Reply = MakeShared<FJsonObject>();
		Reply->SetArrayField(TEXT("presets"), Presets);
		return MakeValue(Reply);
	}
}

// Adds both commands to the registry, and a repeated call does nothing.
void FTeskuEditorCommands::RegisterHistory()
{
	using namespace Tesku::Private::HistoryTools;
	// list_history stands for the pair: the two are registered together, so finding the first
	// means the second was registered as well.
	if (FTeskuCommandRegistry::Get().Find(FName(TEXT("list_history")))) { return; }
	// Some facts are written twice and must be changed together. The default limit of 20 is in the
	// schema text and in ListHistory, and the 200 in the description is typed by hand while the
	// upper bound of limit comes from MaxEntries. A new kind of run also needs its name in the
	// enum before it can be asked for.
	FTeskuCommandBuilder(TEXT("list_history"))
		.Group(TEXT("history"))
		.Desc(TEXT("The generation history, newest first: every Create (create_3d_asset), image (generate_image), Retexture, Add PBR (generate_pbr) and image material run that ended in this project, whoever started it (the panels, an agent, the queue). Each entry: id (the job's), kind, when, status, prompt, settings, credits (by the price list at the time), what it made (asset_id, asset_path or material_path, actor_path, look), picture (a copy of its picture) and, for Retexture, Add PBR and image material with a level viewport open, before and after (PNGs of the same view before and after it). kind narrows it; prompts adds the last prompts of Create and Retexture. Kept in Saved/Tesku/history.json (the latest 200). Reads only."))
		.Params(FTeskuSchema::Object(
			{
				MakeTuple(FString(TEXT("kind")), FTeskuSchema::Enum({TEXT("generate_image"), TEXT("create_3d_asset"), TEXT("retexture"), TEXT("generate_pbr"),
					TEXT("image_material")}, FString())),
				MakeTuple(FString(TEXT("limit")), FTeskuSchema::Integer(TEXT("default 20"), 1, FTeskuHistory::MaxEntries)),
				MakeTuple(FString(TEXT("prompts")), FTeskuSchema::Bool(TEXT("add the last prompts of Create and Retexture"))),
			},
			{}))
		.Handler(&ListHistory)
		.Register();
	// Takes no parameters and returns the full list. The presets are only reported, so a caller
	// adds the words to its prompt itself.
	FTeskuCommandBuilder(TEXT("list_style_presets"))
		.Group(TEXT("history"))
		.Desc(TEXT("The styles the Create and Retexture panels offer (their Style menu): Tesku's, then the team's own from Project Settings > Tesku > Prompts > Style presets (shared through the project's DefaultEditor.ini). Each is a name and the words it adds to the end of a prompt; add them to generate_image's or retexture's prompt yourself. Reads only."))
		.Params(FTeskuSchema::Empty())
		.Handler(&ListStylePresets)
		.Register();
}

// The blockout tools: what each blockout is and what could take its place, the swap, a new
// blockout box, and a library search by an actor's picture and words. Game thread only.
#include "TeskuEditorCommands.h"

#include "Commands/TeskuCommandBuilder.h"
#include "Commands/TeskuCommandHelpers.h"
#include "Commands/TeskuCommandRegistry.h"
#include "Commands/TeskuParams.h"
#include "Commands/TeskuSchema.h"
#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"
#include "Editor.h"
#include "Engine/World.h"
#include "Selection.h"
#include "HAL/FileManager.h"
#include "Jobs/TeskuJob.h"
#include "Misc/Paths.h"
#include "Place/TeskuBlockouts.h"
#include "Place/TeskuDropPlacement.h"
#include "Place/TeskuPlaceholder.h"
#include "Services/TeskuLibraryService.h"
#include "Storage/TeskuFiles.h"
#include "Texture/TeskuReferenceCapture.h"

namespace Tesku::Private::BlockoutTools
{
	// Backs four editor commands that carry a rough box in the level towards a library asset. Each
	// handler reads its JSON parameters, checks them, works on actors in the editor world and
	// returns either an error or a JSON answer. The usual path is to place a described box, ask
	// for candidates by its words and size, then send the chosen asset back for the swap;
	// searching by an actor's picture stands apart and starts a job. When no actor is named, the
	// two searching handlers fall back to the editor selection. The registration at the end ties
	// each handler to its command name and parameter schema.
	constexpr int32 DefaultCandidates = 4;
	constexpr int32 DefaultFindLimit = 10;
	constexpr int32 LikePictureSide = 768;
	// Applied after the words are joined with "_", so a long text may be cut in the middle of a
	// word. It limits both default labels and picture file names.
	constexpr int32 MaxNameWordsLength = 40;

	// Pairs a property name with its schema, so that the parameter lists in the registration can
	// be written as plain brace lists.
	FTeskuSchemaProperty Prop(const TCHAR* Name, const TSharedPtr<FJsonObject>& Schema) { return MakeTuple(FString(Name), Schema); }

	/** The selected actors, in selection order, that pass the test. */
	TArray<AActor*> SelectedActors(TFunctionRef<bool(const AActor*)> Passes)
	{
		TArray<AActor*> Found;
		// Without an editor there is no selection to read. Both callers turn an empty list into an
		// error that asks for a selection, so this needs no error of its own.
		if (!GEditor) { return Found; }
		TArray<AActor*> Selected;
		GEditor->GetSelectedActors()->GetSelectedObjects<AActor>(Selected);
		for (AActor* Actor : Selected)
		{
			// The listing check runs first, so the caller's test is never handed a null or dying
			// actor.
			if (TeskuCommands::IsListedActor(Actor) && Passes(Actor)) { Found.Add(Actor); }
		}
		return Found;
	}

	/** A text's search words joined by "_", for a label or a file name. */
	FString WordsForName(const FString& Text)
	{
		// When the search text is "worn leather armchair", the result is "worn_leather_armchair",
		// 21 characters and so uncut. The result can be empty when the text holds no search words.
		return FTeskuBlockouts::SearchText(Text).Replace(TEXT(" "), TEXT("_")).Left(MaxNameWordsLength);
	}

	// The asset id is what tells a placeholder waiting for a known asset from one that only
	// describes something. A null actor or one of another class fails the cast and gives false.
	bool IsDownloadingPlaceholder(const AActor* Actor)
	{
		const ATeskuPlaceholder* Placeholder = Cast<ATeskuPlaceholder>(Actor);
		return Placeholder && !Placeholder->AssetId.IsEmpty();
	}

	/** The string member of the words object whose name is the label, trimmed; empty when none. */
	FString WordsOverride(const TSharedPtr<FJsonObject>& Words, const FString& Label)
	{
		if (!Words.IsValid()) { return FString(); }
		for (const TPair<FString, TSharedPtr<FJsonValue>>& Member : Words->Values)
		{
			FString Text;
			// Letter case is ignored in the label. A matching member that cannot be read as text
			// is passed over and the loop goes on, while one holding only spaces comes back empty,
			// which the caller treats as no override.
			if (Member.Key.Equals(Label, ESearchCase::IgnoreCase) && Member.Value.IsValid() && Member.Value->TryGetString(Text)) { return Text.TrimStartAndEnd(); }
		}
		return FString();
	}

	// Gathers the actors, reads each into a blockout record, lets the caller's words replace the
	// ones read from it, and searches only where there are words to search with. Every actor that
	// gets past the filters has an entry in the answer, with or without candidates.
	FTeskuCommandResult FindBlockoutMatches(const TSharedPtr<FJsonObject>& Params)
	{
		const TArray<FString> Named = FTeskuParams::Strings(Params, TEXT("actors"));
		TArray<AActor*> Actors;
		// Names take the place of the selection; the two are never merged.
		if (!Named.IsEmpty())
		{
			TValueOrError<TArray<AActor*>, FTeskuError> Resolved = TeskuCommands::ResolveActors(Named);
			// A failed look-up ends the call, so the caller never gets a partial list without
			// knowing it.
			if (Resolved.HasError()) { return MakeError(Resolved.StealError()); }
			Actors = Resolved.StealValue();
		}
		else
		{
			// Only the selection is filtered down to blockouts. Named actors skip this test, so a
			// caller can ask for matches for an actor that IsBlockoutActor would not accept.
			Actors = SelectedActors([](const AActor* Actor) { return FTeskuBlockouts::IsBlockoutActor(Actor); });
		}
		// A placeholder that brings in a download is no blockout.
		Actors.RemoveAll([](const AActor* Actor) { return IsDownloadingPlaceholder(Actor); });
		// Tested after the removal above, so a selection made up only of downloading placeholders
		// gets this message too.
		if (Actors.IsEmpty()) { return MakeError(FTeskuError::InvalidParams(TEXT("Select the blockouts to replace (or name them in actors)."))); }

		const FString Scene = FTeskuParams::Str(Params, TEXT("scene"), FString());
		const TSharedPtr<FJsonObject> Words = FTeskuParams::Obj(Params, TEXT("words"));
		const int32 Limit = FTeskuParams::Int(Params, TEXT("limit"), DefaultCandidates);
		TArray<TSharedPtr<FJsonValue>> Blockouts;
		for (AActor* Actor : Actors)
		{
			FTeskuBlockoutInfo Info = FTeskuBlockouts::ReadBlockout(Actor);
			// The override is looked up by the label just read from the actor, so the keys of
			// words must be actor labels, not paths.
			const FString Override = WordsOverride(Words, Info.Label);
			if (!Override.IsEmpty())
			{
				Info.Words = FString::Join(FTeskuBlockouts::Words(Override), TEXT(" "));
				// An override can still come down to no usable words. The flag is therefore worked
				// out again from the result, and such a blockout is reported as needing words even
				// though the caller supplied some.
				Info.bNeedsWords = Info.Words.IsEmpty();
			}
			// The box size goes along with the words because candidates are ranked by closeness in
			// size as well. With no words the search is skipped and the entry keeps the candidates
			// it was read with.
			if (!Info.Words.IsEmpty()) { Info.Candidates = FTeskuBlockouts::FindCandidates(Info.Words, Scene, Info.Box.Size, Limit); }
			Blockouts.Add(MakeShared<FJsonValueObject>(Info.ToJson()));
		}
		TSharedPtr<FJsonObject> Answer = MakeShared<FJsonObject>();
		Answer->SetArrayField(TEXT("blockouts"), Blockouts);
		Answer->SetStringField(TEXT("scene"), Scene);
		return MakeValue(Answer);
	}

	// Works in two passes: the loop resolves every actor and collects the pairs, and only then
	// does one call swap them all. Keep the swap out of the loop, or a bad entry late in the list
	// would leave the earlier ones already replaced.
	FTeskuCommandResult ReplaceBlockouts(const TSharedPtr<FJsonObject>& Params)
	{
		const TArray<TSharedPtr<FJsonValue>>* Entries = nullptr;
		TArray<FTeskuBlockoutReplacement> Replacements;
		if (Params.IsValid() && Params->TryGetArrayField(TEXT("replacements"), Entries))
		{
			for (const TSharedPtr<FJsonValue>& Entry : *Entries)
			{
				const TSharedPtr<FJsonObject> Object = Entry.IsValid() ? Entry->AsObject() : nullptr;
				TValueOrError<AActor*, FTeskuError> Actor = TeskuCommands::ResolveActor(FTeskuParams::Str(Object, TEXT("actor"), FString()));
				// One unknown actor stops the whole call before anything changes.
				if (Actor.HasError()) { return MakeError(Actor.StealError()); }
				// This reference points into the array and holds only until the next element is
				// added, so it must not be kept beyond this pass of the loop.
				FTeskuBlockoutReplacement& Replacement = Replacements.AddDefaulted_GetRef();
				Replacement.Actor = Actor.GetValue();
				// Both ways of naming the asset are copied as given. Choosing between them, and
				// handling an entry with neither, is left to FTeskuBlockouts::ReplaceBlockouts.
				Replacement.AssetId = FTeskuParams::Str(Object, TEXT("asset_id"), FString());
				Replacement.AssetPath = FTeskuParams::Str(Object, TEXT("asset_path"), FString());
			}
		}
		return MakeValue(FTeskuBlockouts::ReplaceBlockouts(Replacements, FTeskuParams::Bool(Params, TEXT("fit_to_box"), false)));
	}

	// Size and transform are checked before the level is touched, so a rejected request leaves no
	// actor behind. The box is spawned first and then given its description, size and label.
	FTeskuCommandResult AddBlockout(const TSharedPtr<FJsonObject>& Params)
	{
		UWorld* World = TeskuCommands::GetEditorWorld();
		if (!World) { return MakeError(FTeskuError::Service(TEXT("No editor world."), TEXT("no_world"))); }
		FVector SizeM;
		TeskuCommands::FReadResult Size = TeskuCommands::ReadVector(Params, TEXT("size_m"), SizeM);
		if (Size.HasError()) { return MakeError(Size.StealError()); }
		// The value is false when size_m was not given. It must be tested first, since SizeM has
		// no initial value and would otherwise be read unset.
		if (!Size.GetValue() || SizeM.X <= 0.0 || SizeM.Y <= 0.0 || SizeM.Z <= 0.0)
		{
			return MakeError(FTeskuError::InvalidParams(TEXT("size_m is [width, depth, height] in metres, each above zero.")));
		}
		TValueOrError<FTeskuTransformParams, FTeskuError> Given = TeskuCommands::ReadTransformParams(Params);
		if (Given.HasError()) { return MakeError(Given.StealError()); }
		FTransform Transform = TeskuPlace::DropTransform();
		// Parameters are in metres and the engine works in centimetres: a location of [1.5, 0, 0]
		// becomes (150, 0, 0). Without a location the drop point stays.
		if (Given.GetValue().LocationM) { Transform.SetTranslation(*Given.GetValue().LocationM * 100.0); }
		// Rotation is set even when none was given, so a turn in the drop transform never carries
		// over; the box then stands square to the world axes.
		Transform.SetRotation(Given.GetValue().Rotation.Get(FRotator::ZeroRotator).Quaternion());
		// The dimensions are handed over separately below, so a scale left in the transform must
		// not add to them.
		Transform.SetScale3D(FVector::OneVector);

		// Records the level in the open transaction before its actor list changes, and the
		// transactional flag below lets later edits to the new actor be recorded too. Both are
		// needed for undo to take the box away cleanly.
		World->GetCurrentLevel()->Modify();
		FActorSpawnParameters Spawn;
		Spawn.ObjectFlags |= RF_Transactional;
		// Boxes are meant to stand against floors, walls and each other, so an overlap must
		// neither stop the spawn nor push the box aside.
		Spawn.SpawnCollisionHandlingOverride = ESpawnActorCollisionHandlingMethod::AlwaysSpawn;
		ATeskuPlaceholder* Placeholder = World->SpawnActor<ATeskuPlaceholder>(ATeskuPlaceholder::StaticClass(), Transform, Spawn);
		if (!Placeholder) { return MakeError(FTeskuError::Service(TEXT("The blockout could not be placed."), TEXT("failed"))); }
		Placeholder->Modify();
		const FString Description = FTeskuParams::Str(Params, TEXT("description"), FString());
		// Metres to centimetres again: a size_m of [0.8, 0.9, 1.1] makes a box of 80 by 90 by 110.
		FTeskuBlockouts::MakeBlockoutPlaceholder(Placeholder, Description, SizeM * 100.0);
		FString Label = FTeskuParams::Str(Params, TEXT("label"), FString());
		if (Label.IsEmpty()) { Label = FString::Printf(TEXT("Blockout_%s"), *WordsForName(Description)); }
		Placeholder->SetActorLabel(Label);
		Placeholder->MarkPackageDirty();

		TSharedPtr<FJsonObject> Answer = TeskuCommands::ActorToJson(*Placeholder);
		// Read back from the actor, so the answer shows the text it really holds; size_m below is
		// the requested size, not a measurement.
		Answer->SetStringField(TEXT("description"), Placeholder->Description);
		Answer->SetArrayField(TEXT("size_m"), {MakeShared<FJsonValueNumber>(SizeM.X), MakeShared<FJsonValueNumber>(SizeM.Y), MakeShared<FJsonValueNumber>(SizeM.Z)});
		Answer->SetStringField(TEXT("units"), TEXT("m"));
		return MakeValue(Answer);
	}

	// Takes a picture of one actor, saves it as a file, and starts a library search with that file
	// and some words. The answer comes back with the job's id and a first snapshot; it does not
	// wait for the results.
	FTeskuCommandResult FindLikeActor(const TSharedPtr<FJsonObject>& Params)
	{
		const FString Reference = FTeskuParams::Str(Params, TEXT("actor"), FString());
		AActor* Actor = nullptr;
		if (Reference.IsEmpty())
		{
			const TArray<AActor*> Selected = SelectedActors([](const AActor*) { return true; });
			// Only the first selected actor is searched for; the rest of the selection is ignored.
			if (!Selected.IsEmpty()) { Actor = Selected[0]; }
		}
		else
		{
			TValueOrError<AActor*, FTeskuError> Resolved = TeskuCommands::ResolveActor(Reference);
			if (Resolved.HasError()) { return MakeError(Resolved.StealError()); }
			Actor = Resolved.GetValue();
		}
		if (!Actor) { return MakeError(FTeskuError::InvalidParams(TEXT("Select the actor to search by (or name it in actor)."))); }

		TValueOrError<FTeskuCaptureImage, FTeskuError> Picture = TeskuCapture::CaptureActor(Actor, LikePictureSide);
		if (Picture.HasError()) { return MakeError(Picture.StealError()); }
		const FString Label = Actor->GetActorLabel();
		// Made absolute because the engine's project folders may be relative to the running
		// program, and the path goes both to the library service and to the caller.
		const FString Folder = FPaths::ConvertRelativePathToFull(FPaths::Combine(FPaths::ProjectSavedDir(), TEXT("Tesku"), TEXT("Captures")));
		IFileManager::Get().MakeDirectory(*Folder, true);
		// The name is made of letters and "_" only, so it cannot leave the folder.
		FString Stem = WordsForName(Label);
		// A label without search words would otherwise give a file name with nothing after
		// "like_".
		if (Stem.IsEmpty()) { Stem = TEXT("actor"); }
		// The name depends on the label alone, so pictures do not pile up with each search for the
		// same actor.
		const FString ImagePath = FPaths::Combine(Folder, FString::Printf(TEXT("like_%s.png"), *Stem));
		if (!FTeskuFiles::WriteFileAtomically(ImagePath, Picture.GetValue().Png))
		{
			return MakeError(FTeskuError::Service(TEXT("The picture could not be saved."), TEXT("failed")));
		}

		// Has tells a missing query from an empty one. Missing falls back to the label's words,
		// while an empty string is kept and means searching by image only; testing for emptiness
		// here would lose that choice.
		const FString Query = FTeskuParams::Has(Params, TEXT("query")) ? FTeskuParams::Str(Params, TEXT("query"), FString()) : FTeskuBlockouts::SearchText(Label);
		const FTeskuLibraryService::FJobResult Started = FTeskuLibraryService::Get().FindInLibrary(Query, ImagePath,
			{TEXT("MESH"), TEXT("GENERATED_3D")}, FTeskuParams::Int(Params, TEXT("limit"), DefaultFindLimit), true, true);
		// Started is const, so its error is copied here and not stolen as in the checks above.
		if (Started.HasError()) { return MakeError(Started.GetError()); }
		TSharedPtr<FJsonObject> Answer = MakeShared<FJsonObject>();
		Answer->SetStringField(TEXT("job_id"), Started.GetValue()->Id);
		Answer->SetObjectField(TEXT("job"), Started.GetValue()->Snapshot(-1, false));
		Answer->SetStringField(TEXT("image_path"), ImagePath);
		Answer->SetStringField(TEXT("query"), Query);
		Answer->SetStringField(TEXT("actor"), Label);
		return MakeValue(Answer);
	}
}

// The first command's name stands for the whole group in the check below, so the four must keep
// being registered together and that name must match the one built here.
void FTeskuEditorCommands::RegisterBlockouts()
{
	using namespace Tesku::Private::BlockoutTools;
	// The editor module may start again in one process: the group is registered once.
	if (FTeskuCommandRegistry::Get().Contains(FName(TEXT("find_blockout_matches")))) { return; }
	// Describes a rotation in degrees, whatever the variable's name suggests; location and size_m
	// need schemas with their own text in metres.
	const TSharedPtr<FJsonObject> Vector3 = TeskuCommands::Vector3Schema(TEXT("[x roll, y pitch, z yaw] degrees"));
	FTeskuCommandBuilder(TEXT("find_blockout_matches"))
		.Group(TEXT("blockout"))
		.Desc(TEXT("For each blockout (the actors named, else the selected ones): what it is in words (from its label, or a Tesku placeholder's description; words overrides them by actor label), its box (size_m, base_m, yaw_deg) and the Tesku assets that could replace it, best first: assets in this project and in the library whose names or terms match its words, then the closest in size. scene adds words to every search (\"rustic kitchen\"). A blockout whose label says nothing (Cube, StaticMeshActor_3) has needs_words and no candidates until words names it. It searches what is already listed, at once, while find_in_library {query} also asks the service's search by meaning. Reads only; spends nothing."))
		.Params(FTeskuSchema::Object(
			{
				Prop(TEXT("actors"), FTeskuSchema::StringArray(TEXT("actor labels or paths (default: the selection)"))),
				Prop(TEXT("scene"), FTeskuSchema::String(TEXT("what the scene is, added to every search"), -1, 200)),
				Prop(TEXT("words"), FTeskuSchema::AnyObject(TEXT("{actor label: what it is}"))),
				Prop(TEXT("limit"), FTeskuSchema::Integer(TEXT("candidates per blockout, default 4"), 1, 8)),
			},
			{}))
		.Handler(&FindBlockoutMatches)
		.Register();

	// The schema requires only the actor. It does not demand one of asset_id and asset_path, so an
	// entry with neither still reaches the handler.
	const TSharedPtr<FJsonObject> Replacement = FTeskuSchema::Object(
		{
			Prop(TEXT("actor"), FTeskuSchema::String(TEXT("the blockout: label, name or path"), 1)),
			Prop(TEXT("asset_id"), FTeskuSchema::String(TEXT("a Tesku asset id"))),
			Prop(TEXT("asset_path"), FTeskuSchema::String(TEXT("a Static Mesh in the project"))),
		},
		{TEXT("actor")});
	FTeskuCommandBuilder(TEXT("replace_blockouts"))
		.Group(TEXT("blockout"))
		.Desc(TEXT("Does what Replace with Tesku assets (right-click, Ctrl+Shift+B) does. Each replacement names a blockout (actor) and what goes there: asset_path (a Static Mesh in the project) or asset_id (a Tesku asset; one already imported is used from the project). The asset stands on the middle of the blockout's base, turned as the blockout is (a quarter turn more when its footprint runs the other way), at its real size, or with fit_to_box scaled evenly to fit inside the blockout's box. It keeps the blockout's Outliner folder and parent, and the blockout is deleted. Assets in the project swap at once, all in one undo step; one that must download first shows a placeholder the size of the blockout (the blockout hidden meanwhile) and swaps in when it arrives (its own undo step). Result {replaced, waiting (placeholder, job_id), failed}."))
		.Params(FTeskuSchema::Object(
			{
				Prop(TEXT("replacements"), FTeskuSchema::Array(Replacement, FString(), 1, 200)),
				Prop(TEXT("fit_to_box"), FTeskuSchema::Bool(TEXT("scale each asset evenly to fit its blockout's box (default: real size)"))),
			},
			{TEXT("replacements")}))
		.Handler(&ReplaceBlockouts)
		.Register();

	// Description and size are required because the later search works from them. Location and
	// rotation may be left out, and the handler then uses the drop point and no rotation.
	FTeskuCommandBuilder(TEXT("add_blockout"))
		.Group(TEXT("blockout"))
		.Desc(TEXT("Place a Tesku blockout: a grey box that stands for an asset not chosen yet, with a description of what it is (\"a worn leather armchair\") and its size in metres [width, depth, height]. It is saved with the level, never in a game; replace_blockouts searches by its description and size. location (m) is the middle of its base; without it the point under the mouse, else in front of the view. Also placeable from Place Actors (Tesku Placeholder) and described in Details > Tesku. One undo step."))
		.Params(FTeskuSchema::Object(
			{
				Prop(TEXT("description"), FTeskuSchema::String(TEXT("what it stands for"), 1, 300)),
				Prop(TEXT("size_m"), TeskuCommands::Vector3Schema(TEXT("[width, depth, height] metres"))),
				Prop(TEXT("location"), TeskuCommands::Vector3Schema(TEXT("the middle of its base, metres"))),
				Prop(TEXT("rotation_deg"), Vector3),
				Prop(TEXT("label"), FTeskuSchema::String(TEXT("its Outliner label (default from the description)"))),
			},
			{TEXT("description"), TEXT("size_m")}))
		.Handler(&AddBlockout)
		.Undoable(true)
		.Register();

	// Marked as returning a job, which matches the job_id in the handler's answer: callers follow
	// the job for the results.
	FTeskuCommandBuilder(TEXT("find_like_actor"))
		.Group(TEXT("blockout"))
		.Desc(TEXT("Search the library for assets like an actor in the level (the one named, else the selected one): a picture of it alone, from the side the level viewport sees it and a little above, searched by image together with its label's words (or query) as text, so that a match is where both agree. The results show in the Library panel's search across the whole library, as find_in_library's do, and import_assets imports them. image_path is the picture taken. It runs as a job, reads only and spends nothing."))
		.Params(FTeskuSchema::Object(
			{
				Prop(TEXT("actor"), FTeskuSchema::String(TEXT("label, name or path (default: the selected actor)"))),
				Prop(TEXT("query"), FTeskuSchema::String(TEXT("words to search with (default: from its label; empty string: by image only)"))),
				Prop(TEXT("limit"), FTeskuSchema::Integer(FString(), 1, 20)),
			},
			{}))
		.Handler(&FindLikeActor)
		.ReturnsJob(true)
		.Register();
}

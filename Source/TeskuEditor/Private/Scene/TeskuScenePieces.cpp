/*
 * Cleans and checks what a caller hands to a scene job, and derives the names, canvas positions
 * and prompt text used further on. Each check gives back either a usable value (or plain success)
 * or an error with its own code, so a caller can stop before any job is started. Nothing is kept
 * between calls; the project and the model catalogue are read from the generate service at the
 * moment of the call.
 */
#include "Scene/TeskuScenePieces.h"

#include "Dom/JsonObject.h"
#include "Misc/Guid.h"
#include "Misc/Paths.h"
#include "Services/TeskuGenerateService.h"
#include "Api/TeskuTextureApi.h"
#include "Storage/TeskuStorage.h"

namespace Tesku::Private::ScenePieces
{
	// ParseIntoArrayWS drops empty pieces, so blanks at both ends vanish along with the runs
	// between words: "  red \n chair " becomes "red chair", and text of nothing but whitespace
	// becomes empty.
	FString CollapseWhitespace(const FString& Text)
	{
		TArray<FString> Words;
		Text.ParseIntoArrayWS(Words);
		return FString::Join(Words, TEXT(" "));
	}
}

FString FTeskuScenePieces::CleanSceneLabel(const FString& Label)
{
	// Collapsing comes before the cut, so runs of blanks do not use up the 60 characters.
	const FString Clean = Tesku::Private::ScenePieces::CollapseWhitespace(Label).Left(MaxLabelLength);
	return Clean.IsEmpty() ? FString(DefaultLabel()) : Clean;
}

TValueOrError<FString, FTeskuError> FTeskuScenePieces::CheckScenePrompt(const FString& Prompt)
{
	FString Clean = Tesku::Private::ScenePieces::CollapseWhitespace(Prompt);
	// Both limits count the collapsed text: "a    b" is 3 characters and passes, while "  ab  " is
	// 2 and is refused.
	if (Clean.Len() < MinPromptLength)
	{
		return MakeError(FTeskuError::Service(FString::Printf(TEXT("Enter a prompt of at least %d characters."), MinPromptLength), TEXT("invalid_prompt")));
	}
	if (Clean.Len() > MaxPromptLength)
	{
		return MakeError(FTeskuError::Service(FString::Printf(TEXT("Prompts can be at most %d characters here."), MaxPromptLength), TEXT("invalid_prompt")));
	}
	return MakeValue(MoveTemp(Clean));
}

TValueOrError<FString, FTeskuError> FTeskuScenePieces::ResolveCropPath(const FString& Path)
{
	// An empty path is kept empty, because the conversion would turn it into the base directory
	// and the check would then report on that instead.
	const FString Full = Path.IsEmpty() ? FString() : FPaths::ConvertRelativePathToFull(Path);
	TValueOrError<void, FTeskuError> Valid = FTeskuGenerateService::ValidateImageFile(Full);
	if (Valid.HasError())
	{
		return MakeError(Valid.StealError());
	}
	return MakeValue(Full);
}

TValueOrError<FTeskuStudioProject, FTeskuError> FTeskuScenePieces::ResolveSaveProject()
{
	FTeskuStudioProject Project = FTeskuGenerateService::Get().SaveTarget();
	// An empty project id is how a missing save-to project shows itself here.
	if (Project.ProjectId.IsEmpty())
	{
		return MakeError(FTeskuError::Service(FTeskuGenerateService::NoProjectMessage(), TEXT("no_project")));
	}
	return MakeValue(MoveTemp(Project));
}

FTeskuError FTeskuScenePieces::PrefixSceneError(const FString& Label, FTeskuError Error)
{
	if (Error.Kind != ETeskuErrorKind::Cancelled)
	{
		Error.Message = FString::Printf(TEXT("%s: %s"), *Label, *Error.Message);
	}
	return Error;
}

TValueOrError<void, FTeskuError> FTeskuScenePieces::CheckSceneMargin(double Margin)
{
	// Written so that NaN fails too.
	if (!(Margin >= 0.0 && Margin <= MaxMargin))
	{
		return MakeError(FTeskuError::Service(FString::Printf(TEXT("margin must be from 0 to %.1f."), MaxMargin), TEXT("invalid_margin")));
	}
	return MakeValue();
}

FVector2D FTeskuScenePieces::CanvasPosition(int32 Column, int32 Row)
{
	// Column 1, row 2 gives (400, 800). Row -1 is drawn on row 0, while the column is not clamped.
	// The cast comes before the product, so a huge row cannot overflow int32.
	return FVector2D((double)CanvasStep * Column, (double)CanvasStep * FMath::Max(0, Row));
}

FString FTeskuScenePieces::SquareCropPath(const FString& CacheDir, const FString& CropPath)
{
	// The folder and extension are dropped from the crop's name, and the token is the first 8 of a
	// GUID's 32 hex digits, in lower case.
	const FString Stem = FTeskuStorage::SafeFileName(FPaths::GetBaseFilename(CropPath));
	const FString Token = FGuid::NewGuid().ToString(EGuidFormats::Digits).Left(8).ToLower();
	return FPaths::Combine(CacheDir, CropsFolderName(), FString::Printf(TEXT("%s_%s_square.png"), *Stem, *Token));
}

FString FTeskuScenePieces::ComposeScenePrompt(const FString& Prompt, const FString& CropAssetId)
{
	const FString Label = CropReferenceLabel();
	// The mention is added before the substitution, so that there is something to replace even
	// when the prompt never names the crop: "a red chair" first becomes "@crop a red chair".
	const FString Mentioned = FTeskuTextureApi::MentionsReference(Prompt, Label) ? Prompt : FString::Printf(TEXT("@%s %s"), *Label, *Prompt);
	return FTeskuTextureApi::SubstituteReference(Mentioned, Label, CropAssetId);
}

TValueOrError<FTeskuGen3dSelection, FTeskuError> FTeskuScenePieces::CheckSceneMeshOptions(const FString& Model, int32 PolygonCount, const FString& Texture)
{
	FTeskuGen3dSelection Selection = FTeskuGenerateService::Get().GetCatalogue().Resolve(Model, PolygonCount, Texture);
	// A texture that was asked for but not selected becomes a note, so the test below refuses it
	// like any other. An empty texture asks for nothing and accepts what Resolve picked. FString
	// compares without case here, so a difference in case alone is no mismatch.
	if (!Texture.IsEmpty() && Texture != Selection.Texture)
	{
		Selection.Notes.Add(FString::Printf(TEXT("%s does not offer texture '%s'."), *Selection.Model.DisplayName, *Texture));
	}
	// An option the model lacks is refused, never swapped for another behind the caller's back.
	if (Selection.Notes.Num() > 0)
	{
		// All notes are joined, so the caller learns every reason from one error.
		return MakeError(FTeskuError::Service(FString::Join(Selection.Notes, TEXT(" ")), TEXT("unsupported_option")));
	}
	return MakeValue(MoveTemp(Selection));
}

// FTeskuSceneImages: images that the service's image nodes make in the save-to project: a new
// scene or object from a prompt, or an edit of an image, each guided by up to four role-tagged
// references. Every request is journalled by its id, so sending the id again resumes it and never
// pays for a second run. Requests are made on the game thread; their work runs as jobs.
#pragma once

#include "CoreMinimal.h"
#include "Services/TeskuSceneImageReply.h"
#include "TeskuError.h"

class FJsonObject;
class FJsonValue;

class TESKUCORE_API FTeskuSceneImages
{
public:
	static constexpr int32 MaxReferences = 4;
	static constexpr int32 MaxImageSide = 4096;
	static constexpr int32 ReferenceLabelMaxLength = 32;
	/** The length of a service asset id. */
	static constexpr int32 UuidLength = 36;
	/** The largest finished image downloaded. */
	static constexpr int64 MaxDownloadBytes = 32ll * 1024 * 1024;

	static FTeskuSceneImages& Get();

	/** A new image from the prompt; mode "scene" (the default) or "object". */
	TValueOrError<FTeskuSceneImageReply, FTeskuError> Generate(const FString& Prompt, const FString& Mode, const TArray<TSharedPtr<FJsonValue>>& References,
		const FString& RequestId);
	/** A revision of the source (an object with node_id or image_path). */
	TValueOrError<FTeskuSceneImageReply, FTeskuError> Edit(const TSharedPtr<FJsonObject>& Source, const FString& Prompt,
		const TArray<TSharedPtr<FJsonValue>>& References, const FString& RequestId);
	/** What the requests offer, with the prices as last fetched. */
	TSharedPtr<FJsonObject> Options() const;
	/** One request's view, or with an empty id the latest requests (at least one). */
	TValueOrError<TSharedPtr<FJsonObject>, FTeskuError> Result(const FString& RequestId, int32 Limit) const;

	/** <Saved>/Tesku/scene_images, absolute. */
	static FString JournalDir();

	// Prompt composition and image headers; pure, any thread.

	/** Trimmed, leading "@" dropped, only ASCII letters, digits, "_" and "-", at most 32; "reference" when empty. */
	static FString CleanReferenceLabel(const FString& Label);
	static bool MentionsReference(const FString& Prompt, const FString& Label);
	/** Every mention "@label" becomes "@[label](asset:<id>)". */
	static FString SubstituteReference(const FString& Prompt, const FString& Label, const FString& AssetId);
	/** The ids the prompt's asset tokens name, in the order of their first token, each once. */
	static TArray<FString> NamedInPromptOrder(const FString& Prompt, const TArray<FString>& AssetIds);
	/** The prompt as sent: a sentence for each reference it does not mention, mentions made tokens. */
	static TValueOrError<FString, FTeskuError> Compose(const FString& Prompt, const TArray<TSharedPtr<FJsonObject>>& References,
		const TMap<FString, FString>& AssetIds);
	/** The pixel size from a PNG, JPEG or WebP header; false (and 0, 0) when it cannot be read. */
	static bool ImageSize(const TArray<uint8>& Bytes, int32& OutWidth, int32& OutHeight);

private:
	friend struct FTeskuSceneImagesTestAccess;

	FTeskuSceneImages() = default;

	TValueOrError<FTeskuSceneImageReply, FTeskuError> Request(const FString& Kind, const FString& Prompt, const FString& Mode,
		const TSharedPtr<FJsonObject>& Source, const TArray<TSharedPtr<FJsonValue>>& References, const FString& RequestId);
	/** The job this process started for the request, while the job manager knows it. */
	TSharedPtr<FTeskuJob> FindRequestJob(const FString& RequestId) const;

	/** Request id to the id of the job started for it in this process (keys ignore case). */
	TMap<FString, FString> JobIdByRequest;
};

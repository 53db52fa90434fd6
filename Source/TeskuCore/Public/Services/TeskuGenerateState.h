// FTeskuGenerateState: the Create state kept in generate.json: the prompt, the chosen image and its
// candidates, the nodes a later run reuses, the model options and the save-to project's name.
#pragma once

#include "CoreMinimal.h"
#include "Api/TeskuGraphRef.h"
#include "Services/TeskuImageCandidate.h"

class FJsonObject;

struct TESKUCORE_API FTeskuGenerateState
{
	FString Prompt;
	/** The studio graph that holds the chosen image. */
	FString ProjectId;
	FString GraphId;
	/** The graph row of the chosen image's node. */
	int32 Row = 0;
	/** The node that holds the chosen image. */
	FString SourceNodeId;
	/** "image-generation" for a generated image, "image" for an uploaded or moved one. */
	FString SourceKind;
	/** The prompt the chosen image was made from (empty for an upload). */
	FString SourcePrompt;
	/** The chosen image; empty when there is none. */
	FString ImageAssetId;
	FString ImagePath;
	FString ImageLabel;
	/** The images of the last image run, the chosen one among them. */
	TArray<FTeskuImageCandidate> Candidates;
	/** The 3D node of the last mesh run and the image node it was made from. */
	FString MeshNodeId;
	FString MeshSourceNodeId;
	/** Create runs wait for the finished (minted) package. */
	bool bWaitForMint = false;
	/** The chosen 3D model id; empty for the catalogue's default. */
	FString Model;
	/** The chosen polygon count; 0 when none was chosen. */
	int32 PolygonCount = 0;
	/** The chosen texture option; empty for the model's own. */
	FString Texture;
	/** A condition image given by path. */
	FString ConditionImage;
	/** The save-to project's name and graph, beside its id in the user state. */
	FString SaveToName;
	FString SaveToGraphId;

	FTeskuGraphRef StoredGraph() const { return FTeskuGraphRef(ProjectId, GraphId); }

	/** Any object reads: missing keys keep the defaults, "version" is not looked at, and
	 *  candidates without an image id or whose file is gone are dropped. */
	static FTeskuGenerateState FromJson(const TSharedPtr<FJsonObject>& Object);
	/** The file's object, "version" 1 first and every key written. */
	TSharedRef<FJsonObject> ToJson() const;
};

/*
 * Keeps the saved record of 3D retextures that finished before a later step of their run failed,
 * one entry per target key. Both functions read the whole file, change it in memory and write it
 * back, so the entries of other targets survive.
 */
#include "Texture/TeskuRetexturePending.h"

#include "Api/TeskuGraphRef.h"
#include "Dom/JsonObject.h"
#include "Texture/TeskuAssemblies.h"
#include "Texture/TeskuRetextureRequest.h"
#include "Texture/TeskuResetLook.h"
#include "Texture/TeskuRetextureRun.h"
#include "Texture/TeskuSavedJson.h"

bool TeskuTexture::WritePendingRetexture(const FTeskuRetextureRequest& Request, const FTeskuGraphRef& Graph, const FString& EditNodeId,
	const FString& MeshAssetId, const FString& Quality)
{
	if (Request.PendingKey.IsEmpty()) { return false; }
	const TSharedPtr<FJsonObject> File = ReadSavedJson(PendingFileName);
	TSharedRef<FJsonObject> Entry = MakeShared<FJsonObject>();
	Entry->SetStringField(TEXT("project_id"), Graph.ProjectId);
	Entry->SetStringField(TEXT("graph_id"), Graph.GraphId);
	Entry->SetStringField(TEXT("node_id"), EditNodeId);
	Entry->SetStringField(TEXT("mesh_asset_id"), MeshAssetId);
	// This field holds the run signature, not the bare prompt. MakeRetextureRequest resumes from
	// the entry only while this text, the project and the fingerprint still match the new request.
	Entry->SetStringField(TEXT("prompt"), Request.RunSignature);
	Entry->SetStringField(TEXT("quality"), Quality);
	Entry->SetStringField(TEXT("fingerprint"), RetextureFingerprint(Request.Target, Request.Assembly));
	File->SetObjectField(Request.PendingKey, Entry);
	return WriteSavedJson(PendingFileName, File);
}

bool TeskuTexture::RemovePendingRetextures(const TArray<FString>& Keys)
{
	const TSharedPtr<FJsonObject> File = ReadSavedJson(PendingFileName);
	bool bRemoved = false;
	for (const FString& Key : Keys)
	{
		if (!Key.IsEmpty() && File->HasField(Key))
		{
			File->RemoveField(Key);
			bRemoved = true;
		}
	}
	return !bRemoved || WriteSavedJson(PendingFileName, File);
}

// FEngineShowFlags: what a view draws besides the scene itself (the editor's helpers) and which
// parts of the scene it draws. Each flag is a member with a setter, and can be found by name.
#pragma once

#include "CoreMinimal.h"

#define TESKU_ENGINE_SHOW_FLAGS(X) \
	X(Game) \
	X(Editor) \
	X(Grid) \
	X(BillboardSprites) \
	X(Selection) \
	X(SelectionOutline) \
	X(ModeWidgets) \
	X(Bounds) \
	X(Collision) \
	X(CameraFrustums) \
	X(LightRadius) \
	X(Volumes) \
	X(Splines) \
	X(Navigation) \
	X(Text) \
	X(StaticMeshes) \
	X(BSP) \
	X(Fog) \
	X(Lighting) \
	X(PostProcessing) \
	X(Translucency) \
	X(Wireframe) \
	X(HitProxies)

enum EShowFlagInitMode
{
	/** The editor's view: helpers on. */
	ESFIM_Editor,
	/** The game's view: helpers off. */
	ESFIM_Game,
	ESFIM_All0,
};

struct ENGINE_API FEngineShowFlags
{
#define TESKU_SHOW_FLAG_MEMBER(Name) \
	uint32 Name : 1; \
	void Set##Name(bool bVisible) { Name = bVisible ? 1 : 0; }
	TESKU_ENGINE_SHOW_FLAGS(TESKU_SHOW_FLAG_MEMBER)
#undef TESKU_SHOW_FLAG_MEMBER

	explicit FEngineShowFlags(EShowFlagInitMode InitMode);

	/** The flag's index for a name ("Grid"), found without case; INDEX_NONE when there is none. */
	static int32 FindIndexByName(const TCHAR* Name);
	static FString FindNameByIndex(int32 Index);
	static int32 Num();
	bool GetSingleFlag(int32 Index) const;
	void SetSingleFlag(int32 Index, bool bSet);

	bool operator==(const FEngineShowFlags& Other) const;
	bool operator!=(const FEngineShowFlags& Other) const { return !(*this == Other); }
};

// FViewport and FViewportClient: a surface of pixels that a client draws a view into. Nothing is
// put on a screen: drawing is counted, and reading the pixels renders the client's view with the
// renderer (Rendering/SceneRendering.h). Reads fail where nothing can render.
#pragma once

#include "CoreMinimal.h"
#include "Math/IntRect.h"

class FCanvas;
class FViewport;
class UWorld;

/** How ReadPixels reads the surface (kept for the callers' sake; every read is 8-bit colour). */
struct FReadSurfaceDataFlags
{
	FReadSurfaceDataFlags() = default;
	bool GetLinearToGamma() const { return bLinearToGamma; }
	void SetLinearToGamma(bool bValue) { bLinearToGamma = bValue; }

private:
	bool bLinearToGamma = true;
};

/** What draws into a viewport. */
class ENGINE_API FViewportClient
{
public:
	virtual ~FViewportClient() = default;
	/** Draws the view (the viewport counts each draw). */
	virtual void Draw(FViewport* Viewport, FCanvas* Canvas) {}
	virtual UWorld* GetWorld() const { return nullptr; }
	/** The view's pixels at the size, row by row; false when the client has nothing it can draw. */
	virtual bool RenderView(FIntPoint Size, TArray<FColor>& OutPixels) const { return false; }
};

class ENGINE_API FViewport
{
public:
	explicit FViewport(FViewportClient* InViewportClient, FIntPoint InSize = FIntPoint(1280, 720));
	virtual ~FViewport() = default;

	FIntPoint GetSizeXY() const { return Size; }
	FViewportClient* GetClient() const { return ViewportClient; }
	void SetInitialSize(FIntPoint InitialSizeXY) { Size = InitialSizeXY; }
	/** The mouse in the viewport's own pixels; outside it (-1, -1) until the mouse is over it. */
	int32 GetMouseX() const { return MousePos.X; }
	int32 GetMouseY() const { return MousePos.Y; }
	void GetMousePos(FIntPoint& MousePosition, const bool bLocalPosition = true) const { MousePosition = MousePos; }

	/**
	 * The pixels of the rectangle (the whole viewport for an empty one), row by row. False (and
	 * no pixels) when nothing can render, the viewport has no size or its client cannot draw.
	 * The alpha the renderer leaves is not opaque: callers that encode an image set it.
	 */
	bool ReadPixels(TArray<FColor>& OutImageData, FReadSurfaceDataFlags InFlags = FReadSurfaceDataFlags(), FIntRect InRect = FIntRect(0, 0, 0, 0));
	/** Draws the client's view once. */
	void Draw(bool bShouldPresent = true);
	/** Asks for a redraw (of the view and its hit proxies). */
	void Invalidate();
	void InvalidateDisplay();
	void InvalidateHitProxy();

	int32 GetDrawCount() const { return DrawCount; }
	int32 GetInvalidateCount() const { return InvalidateCount; }
	int32 GetReadCount() const { return ReadCount; }

private:
	friend class FViewportTesting;
	FViewportClient* ViewportClient = nullptr;
	FIntPoint Size;
	FIntPoint MousePos = FIntPoint(-1, -1);
	int32 DrawCount = 0;
	int32 InvalidateCount = 0;
	int32 ReadCount = 0;
};

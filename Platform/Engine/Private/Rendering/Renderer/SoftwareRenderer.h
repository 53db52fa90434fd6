// FSoftwareRenderer: the process's one Mesa context (OpenGL on the CPU, no display), started on
// the first picture and kept, with the copies of meshes and material looks it has drawn, kept
// while their sources stay the same. Mesa's own types stay inside its source file.
#pragma once

#include "CoreMinimal.h"
#include "HAL/CriticalSection.h"
#include "Rendering/Renderer/RenderScene.h"

struct FSceneRenderStats;

namespace UE::Engine::Private
{
	class FSoftwareRenderer
	{
	public:
		static FSoftwareRenderer& Get();

		/** Starts Mesa unless it runs; false (said once in the log) when it cannot. */
		bool Start();
		/** Stops Mesa and drops every copy; with bFailStarts, starts look for Mesa where it is not, until the next Stop. */
		void Stop(bool bFailStarts);
		int32 GetStartCount() const { return StartCount; }

		/**
		 * Draws the frame into OutPixels (View.Size, rows from the top); false when Mesa does not run.
		 * With bMayRunLoop, a large frame is drawn on a worker while the game thread runs the loop.
		 */
		bool Draw(const FRenderScene& Scene, const FRenderView& View, TArray<FColor>& OutPixels, FSceneRenderStats& OutStats, bool bMayRunLoop);

	private:
		FSoftwareRenderer();
		~FSoftwareRenderer();

		struct FDevice;
		TUniquePtr<FDevice> Device;
		FCriticalSection Lock;
		bool bFailStarts = false;
		bool bToldFailure = false;
		int32 StartCount = 0;
	};
}

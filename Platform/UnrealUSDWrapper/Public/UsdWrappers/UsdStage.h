// UE::FUsdStage: the engine's handle to an opened USD stage; tests as false when nothing opened.
#pragma once

#include "CoreMinimal.h"
#include "pxr/usd/usd/stage.h"

namespace UE
{
	/** A shared handle to a stage: copies share it, the stage closes when the last copy goes. */
	class UNREALUSDWRAPPER_API FUsdStage
	{
	public:
		FUsdStage() = default;
		explicit FUsdStage(const pxr::UsdStageRefPtr& InStage) : Stage(InStage) {}

		explicit operator bool() const { return Stage != nullptr; }
		bool IsValid() const { return Stage != nullptr; }

		operator const pxr::UsdStageRefPtr&() const { return Stage; }
		const pxr::UsdStageRefPtr& GetUsdStage() const { return Stage; }
		pxr::UsdStage* operator->() const { return Stage.get(); }

		/** The file the root layer was read from; empty for no stage. */
		FString GetRootLayerRealPath() const;

		/** Lets go of the stage (closing it when this was the last handle). */
		void Reset() { Stage.reset(); }

		bool operator==(const FUsdStage& Other) const { return Stage == Other.Stage; }
		bool operator!=(const FUsdStage& Other) const { return Stage != Other.Stage; }

	private:
		pxr::UsdStageRefPtr Stage;
	};
}

// EMeshResult: how a mesh edit went.
#pragma once

#include "CoreMinimal.h"

namespace UE::Geometry
{
	enum class EMeshResult : uint8
	{
		Ok,
		Failed_NotAVertex,
		Failed_NotATriangle,
		Failed_NotAnEdge,
		Failed_WouldCreateNonManifoldEdge,
		Failed_Unsupported
	};
}

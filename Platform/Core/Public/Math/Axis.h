// EAxis: the three axes of a vector or matrix, and none.
#pragma once

namespace EAxis
{
	enum Type
	{
		None,
		X,
		Y,
		Z,
	};
}

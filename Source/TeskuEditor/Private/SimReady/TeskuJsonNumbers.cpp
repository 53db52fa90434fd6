/*
 * Prints the float with one to nine significant digits and returns the first text that converts
 * back to it; 0.7f stops at one digit.
 */
#include "SimReady/TeskuJsonNumbers.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

double TeskuJsonNumbers::FromFloat(float Value)
{
	if (!std::isfinite(Value)) { return (double)Value; }
	char Text[48];
	for (int Digits = 1; Digits <= 9; ++Digits)
	{
		std::snprintf(Text, sizeof(Text), "%.*g", Digits, (double)Value);
		const double Parsed = std::strtod(Text, nullptr);
		if ((float)Parsed == Value) { return Parsed; }
	}
	return (double)Value;
}

// Registration of the launch sequence's component, so that the launch scene can carry it.
#pragma once

void RegisterLaunchSequenceTypes();

# The onboarding tour: reaches the shell's scene delegate at its end.
add_library(letterpad_onboarding onboarding_view_controller.cpp)
target_link_libraries(letterpad_onboarding PUBLIC letterpad_platform letterpad_engagement letterpad_shell)
letterpad_warnings(letterpad_onboarding)

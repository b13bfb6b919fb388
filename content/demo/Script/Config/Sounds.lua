-- The interface sounds by id: the clip's name in the sound bundle and its volume. Buttons carry the ids.
return {
    [1] = {clip = "Click", volume = 0.8},
    [2] = {clip = "Open", volume = 0.7},
    [3] = {clip = "Message", volume = 0.7},
}

{
 "name": "Demo/Town",
 "passes": [
  {
   "name": "Main"
  }
 ]
}
